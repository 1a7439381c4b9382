// The draw order as repeated selection, scanning every stroke per slot:
// each slot takes, among strokes starting at the previous pick's time with
// a larger id, the smallest id; failing that, the earliest later start
// (smallest id on ties); failing that, index 0 or the previous pick.
// The reference for the sorted order wherever every start time is >= 0,
// and the quadratic baseline of the draw-order benchmark.
#ifndef VV_TESTS_SUPPORT_SELECTION_ORDER_H
#define VV_TESTS_SUPPORT_SELECTION_ORDER_H

#include <cstdint>
#include <vector>

#include "model/records.h"

inline void SelectionOrder(const Stroke* s, int32_t n, std::vector<int32_t>* order) {
    order->resize(static_cast<size_t>(n));
    float prev_time = 0.0f;
    int32_t prev_id = -1, prev_pick = 0;
    for (int32_t k = 0; k < n; ++k) {
        int32_t pick = -1;
        for (int32_t i = 0; i < n; ++i)
            if (s[i].startTime == prev_time && s[i].id > prev_id && (pick < 0 || s[i].id < s[pick].id)) pick = i;
        if (pick < 0) {
            for (int32_t i = 0; i < n; ++i) {
                if (!(s[i].startTime > prev_time)) continue;
                if (pick < 0 || s[i].startTime < s[pick].startTime ||
                    (s[i].startTime == s[pick].startTime && s[i].id < s[pick].id))
                    pick = i;
            }
        }
        if (pick < 0) pick = k == 0 ? 0 : prev_pick;
        (*order)[static_cast<size_t>(k)] = pick;
        prev_time = s[pick].startTime;
        prev_id = s[pick].id;
        prev_pick = pick;
    }
}

#endif

// Without Windows resources the string table is compiled in.
#include "core/pstring.h"

namespace {
struct Entry {
    int id;
    const char* text;
};
constexpr Entry kStringTable[] = {
#define VV_STRING(id, text) {id, text},
#include "resources/string_table.def"
#undef VV_STRING
};
}  // namespace

PString LoadResourceString(int id) {
    for (const Entry& e : kStringTable)
        if (e.id == id) return MakePString(e.text);
    return PString{};
}

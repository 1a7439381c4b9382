// Moving, rotating and scaling the selected strokes, and re-spacing all
// strokes in time: the stroke operations behind the keyboard commands.
//
// Commands are the key map's numbers: 1 N, 2 J, 3 Left, 4 Right, 5 Down,
// 6 Up. The samples change in place; nothing is recorded for undo and the
// brushes, times and pressures stay. Without a selection nothing moves.
#ifndef VV_EDIT_TRANSFORM_H
#define VV_EDIT_TRANSFORM_H

#include "core/host_api.h"
#include "model/records.h"

enum TransformCommand : int32_t {
    kCmdTurnN = 1,  // rotate by -step, or with Alt scale up
    kCmdTurnJ = 2,  // rotate by +step, or with Alt scale down
    kCmdLeft = 3,
    kCmdRight = 4,
    kCmdDown = 5,
    kCmdUp = 6
};

// Pixels, degrees or percent per key press: 1, 10 with Shift, 0.1 with
// Caps Lock (which wins over Shift).
float StepSize(A_long modifiers);

// Commands 3 to 6: step pixels of the layer (in_data width and height).
void MoveSelection(MemHandle drawing, const PF_InData* in_data, int32_t command, float step);

// Commands 1 and 2: turns by step degrees (negative for 1) in layer pixel
// space, with the host's sine and cosine. About the centre of the box of
// all selected samples, or with `eachAboutOwnCentre` about each stroke's
// own box. Boxes start at minimum 1.0 and maximum 0.0, so they always
// reach into the layer.
void RotateSelection(MemHandle drawing, const PF_InData* in_data, int32_t command, float step,
                     bool eachAboutOwnCentre);

// Commands 1 to 6 with Alt: by step percent (1, 2 both directions up and
// down; 3, 4 horizontally down and up; 5, 6 vertically down and up),
// about the centres as for rotating.
void ScaleSelection(MemHandle drawing, int32_t command, float step, bool eachAboutOwnCentre);

// Frames/Stroke: every stroke, in id order (paint order), starts
// `framesPerStroke` frames after the one before, the first at 0; deleted
// ids leave no gap. The caller starts the undo step and asks the user.
// False when the drawing has no ids yet, the time scale is 0 or memory is
// short; nothing changes then.
bool RespaceStrokes(MemHandle drawing, A_long localTimeStep, A_u_long timeScale, float framesPerStroke);

#endif

// The host's effect plug-in interface, as far as this module uses it.
//
// Declared by us, in the host's published names, from what the effect
// needs; shared by the module and the reference host (vvhost). Layouts of
// records the host owns are our own choice: only names, numbers and the
// meaning of each call are binding. Plain C so either side may be C.
#ifndef VV_CORE_HOST_API_H
#define VV_CORE_HOST_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Fixed-width aliases give each type the same size in the module and in any host built from this
// header; A_long stays 32 bits even where C's long has 64.
typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef uint8_t A_u_char;
typedef int32_t PF_Err;
typedef int32_t PF_Fixed;  // 16.16 fixed point
typedef int32_t PF_ParamIndex;
typedef int32_t PF_ParamValue;
// A single byte, where zero means false.
typedef uint8_t PF_Boolean;

// A host handle: a relocatable block owned by the host.
typedef void** PF_Handle;
// Opaque reference to the effect instance, passed back in callbacks.
typedef struct PF_ProgPtr_* PF_ProgPtr;

// ---- commands -------------------------------------------------------------
enum {
    // Command numbers passed as cmd to the entry point. They run from 0 to 15 without gaps.
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15
};

// ---- errors ---------------------------------------------------------------
enum {
    // Zero means success, and every error is non-zero. The memory error is the only negative one.
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = -108,  // the classic memory-full value
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    PF_Interrupt_CANCEL = 517
};

// ---- out-flags ------------------------------------------------------------
enum {
    // Each flag is its own bit, so flags combine with OR: CUSTOM_UI | I_DO_DIALOG is 0x8020.
    PF_OutFlag_KEEP_RESOURCE_OPEN = 0x1,
    PF_OutFlag_NON_PARAM_VARY = 0x4,
    PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING = 0x10,
    PF_OutFlag_I_DO_DIALOG = 0x20,
    PF_OutFlag_DISPLAY_ERROR_MESSAGE = 0x100,
    PF_OutFlag_CUSTOM_UI = 0x8000,
    PF_OutFlag_REFRESH_UI = 0x20000,
    PF_OutFlag_FORCE_RERENDER = 0x400000
};

// ---- pixels and worlds ----------------------------------------------------
typedef struct PF_Pixel {
    // Four 8-bit channels with alpha first, so one pixel takes four bytes.
    A_u_char alpha, red, green, blue;
} PF_Pixel;

typedef struct PF_Rect {
    A_long left, top, right, bottom;
} PF_Rect;
// Same record under a second name, so the two are interchangeable.
typedef PF_Rect PF_LRect;

typedef struct PF_Point {
    A_long h, v;
} PF_Point;

typedef struct PF_FixedPoint {
    PF_Fixed x, y;
} PF_FixedPoint;

typedef struct PF_RationalScale {
    A_long num;
    A_u_long den;
} PF_RationalScale;

// Row y starts y * rowbytes bytes after data. With width 100 and rowbytes 416, each row ends in 16
// padding bytes, so rows must be stepped by rowbytes, not by width * 4.
typedef struct PF_EffectWorld {
    A_long world_flags;
    PF_Pixel* data;
    A_long rowbytes;  // may exceed width * 4: rows can be padded
    A_long width;
    A_long height;
    PF_Rect extent_hint;
    void* platform_ref;
    A_long reserved;
} PF_EffectWorld;
typedef PF_EffectWorld PF_LayerDef;

// ---- parameters -----------------------------------------------------------
enum {
    // Type codes are not contiguous, so code must compare against these names rather than assume a
    // range.
    PF_Param_LAYER = 0,
    PF_Param_FIX_SLIDER = 2,
    PF_Param_CHECKBOX = 4,
    PF_Param_POPUP = 7,
    PF_Param_NO_DATA = 9,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14
};

enum {
    // Separate bits that can be ORed together into PF_ParamDef.flags.
    PF_ParamFlag_COLLAPSE_TWIRLY = 32,
    PF_ParamFlag_SUPERVISE = 64
};

enum {
    PF_PUI_CONTROL = 2,
    PF_PUI_DISABLED = 32
};

typedef struct PF_LayerDefParam {
    PF_EffectWorld world;
} PF_LayerDefParam;

// Every limit and the default are in PF_Fixed units, so 1.0 is 65536.
typedef struct PF_FixedSliderDef {
    PF_Fixed value;
    PF_Fixed valid_min, valid_max;
    PF_Fixed slider_min, slider_max;
    PF_Fixed dephault;
    A_short precision;
    A_short display_flags;
} PF_FixedSliderDef;

typedef struct PF_CheckBoxDef {
    PF_ParamValue value;
    PF_Boolean dephault;
    const char* u_name;  // the label beside the box
} PF_CheckBoxDef;

// num_choices must equal the number of '|'-separated entries in u_names.
typedef struct PF_PopupDef {
    PF_ParamValue value;
    A_short num_choices;
    A_short dephault;
    const char* u_names;  // choices separated by '|'
} PF_PopupDef;

// Only the member that matches param_type holds data; reading another one reinterprets the same
// bytes.
typedef union PF_ParamDefUnion {
    PF_LayerDefParam ld;
    PF_FixedSliderDef fd;
    PF_CheckBoxDef bd;
    PF_PopupDef pd;
} PF_ParamDefUnion;

// uu is a union, so id and change_flags share one word. The name holds 31 characters plus its
// terminator.
typedef struct PF_ParamDef {
    union {
        A_long id;
        A_long change_flags;
    } uu;
    A_short ui_flags;
    A_short ui_width;
    A_short ui_height;
    A_long param_type;
    char name[32];
    A_long flags;
    A_long unused;
    PF_ParamDefUnion u;
} PF_ParamDef;

// Two levels of pointer: each params[i] points to one parameter's definition.
typedef PF_ParamDef** PF_ParamList;

// ---- custom UI --------------------------------------------------------------
enum {
    // Bits ORed into PF_CustomUIInfo.events to choose which windows send events.
    PF_CustomEFlag_COMP = 1,
    PF_CustomEFlag_LAYER = 2,
    PF_CustomEFlag_EFFECT = 4
};

typedef struct PF_CustomUIInfo {
    A_long events;
    A_long comp_ui_width, comp_ui_height, comp_ui_alignment;
    A_long layer_ui_width, layer_ui_height, layer_ui_alignment;
    A_long preview_ui_width, preview_ui_height, preview_ui_alignment;
} PF_CustomUIInfo;

enum {
    PF_Window_COMP = 0,
    PF_Window_LAYER = 1,
    PF_Window_EFFECT = 2
};

// Values of PF_EventExtra.e_type.
enum {
    PF_Event_NEW_CONTEXT = 0,
    PF_Event_ACTIVATE = 1,
    PF_Event_DO_CLICK = 2,
    PF_Event_DRAG = 3,
    PF_Event_DRAW = 4,
    PF_Event_DEACTIVATE = 5,
    PF_Event_CLOSE_CONTEXT = 6,
    PF_Event_IDLE = 7,
    PF_Event_KEYDOWN = 8,
    PF_Event_ADJUST_CURSOR = 9
};

enum {
    // Modifier bits are tested with AND: 0x300 means Ctrl and Shift are both held.
    PF_Mod_CMD_CTRL_KEY = 0x100,
    PF_Mod_SHIFT_KEY = 0x200,
    PF_Mod_CAPS_LOCK_KEY = 0x400,
    PF_Mod_OPT_ALT_KEY = 0x800
};

enum { PF_EO_HANDLED_EVENT = 1 };

// Handed around as a handle, a pointer to a pointer, like PF_Handle.
typedef struct PF_ContextRecord {
    A_long magic;
    A_long w_type;  // PF_Window_*
    void* cgrafptr;  // the context's drawing port
    void* reserved[4];
} PF_ContextRecord;
typedef PF_ContextRecord** PF_ContextH;

// send_drag and last_time are single bytes; zero means false.
typedef struct PF_DoClickEventInfo {
    A_u_long when;
    PF_Point screen_point;
    A_long num_clicks;
    A_long modifiers;
    A_long continue_refcon[4];
    PF_Boolean send_drag;
    PF_Boolean last_time;
} PF_DoClickEventInfo;

typedef struct PF_KeyDownEvent {
    A_u_long when;
    PF_Point screen_point;
    A_long char_code;
    A_long key_code;
    A_long modifiers;
} PF_KeyDownEvent;

typedef struct PF_DrawEventInfo {
    PF_Rect update_rect;
    A_long depth;
} PF_DrawEventInfo;

typedef struct PF_AdjustCursorEventInfo {
    PF_Point screen_point;
    A_long modifiers;
    A_long set_cursor;
} PF_AdjustCursorEventInfo;

typedef union PF_EventUnion {
    PF_DoClickEventInfo do_click;
    PF_DrawEventInfo draw;
    PF_KeyDownEvent key_down;
    PF_AdjustCursorEventInfo adjust_cursor;
} PF_EventUnion;

typedef struct PF_EffectUIInfo {  // the Effect Controls row an event concerns
    PF_ParamIndex param_index;
    PF_Rect area;  // area of the row
    PF_Rect frame;
} PF_EffectUIInfo;

// Each function takes refcon as its first argument, and refcon comes from the field in this same
// record.
typedef struct PF_EventCallbacks {
    void* refcon;
    PF_Err (*layer_to_comp)(void* refcon, PF_ContextH c, A_long t, A_long scale, PF_FixedPoint* p);
    PF_Err (*comp_to_layer)(void* refcon, PF_ContextH c, A_long t, A_long scale, PF_FixedPoint* p);
    PF_Err (*source_to_frame)(void* refcon, PF_ContextH c, PF_FixedPoint* p);
    PF_Err (*frame_to_source)(void* refcon, PF_ContextH c, PF_FixedPoint* p);
    PF_Err (*info_draw_color)(void* refcon, PF_Pixel color);
    PF_Err (*info_draw_text)(void* refcon, const char* text1, const char* text2);
} PF_EventCallbacks;

// Only the member of u that e_type selects holds data.
typedef struct PF_EventExtra {
    PF_ContextH contextH;
    A_long e_type;  // PF_Event_*
    PF_EventUnion u;
    PF_EffectUIInfo effect_win;
    PF_EventCallbacks cbs;
    A_long evt_in_flags;
    A_long evt_out_flags;
} PF_EventExtra;

// ---- callbacks -------------------------------------------------------------
typedef struct PF_ANSICallbacks {
    // Math functions supplied by the host, called through these pointers instead of the C library.
    double (*sin)(double);
    double (*cos)(double);
    double (*sqrt)(double);
    // Formats like the C library's sprintf into a buffer of 256 bytes.
    A_long (*sprintf)(char* buffer, const char* format, ...);
} PF_ANSICallbacks;

enum {
    PF_PlatData_MAIN_WND = 0  // the host's main window (HWND)
};

enum {
    PF_CGrafData_DEVICE_CONTEXT = 0,  // an HDC for the event's window
    PF_CGrafData_MOUSE_POSITION = 1   // pointer in window coordinates (PF_Point)
};

typedef struct PF_UtilCallbacks {
    // A handle's lifecycle: create it with host_new_handle, lock it to get a pointer, unlock it,
    // then dispose of it. host_get_handle_size returns the size in bytes, which LockGlobalSettings
    // compares against the struct.
    PF_Handle (*host_new_handle)(uint64_t size);
    void* (*host_lock_handle)(PF_Handle h);
    void (*host_unlock_handle)(PF_Handle h);
    void (*host_dispose_handle)(PF_Handle h);
    uint64_t (*host_get_handle_size)(PF_Handle h);

    // Image callbacks take the effect_ref from PF_InData and report failure through PF_Err.
    PF_Err (*copy)(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst,
                   const PF_Rect* src_r, const PF_Rect* dst_r);
    PF_Err (*fill)(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect,
                   PF_EffectWorld* world);
    PF_Err (*new_world)(PF_ProgPtr effect_ref, A_long width, A_long height, A_long flags,
                        PF_EffectWorld* world);
    PF_Err (*dispose_world)(PF_ProgPtr effect_ref, PF_EffectWorld* world);

    // The type of data depends on the selector. PF_PlatData_MAIN_WND fills an HWND; the cgraf
    // selectors fill an HDC or a PF_Point.
    PF_Err (*get_platform_data)(PF_ProgPtr effect_ref, A_long which, void* data);
    PF_Err (*get_cgraf_data)(PF_ContextH context, A_long selector, void* data);

    PF_ANSICallbacks ansi;
} PF_UtilCallbacks;

typedef struct PF_InteractCallbacks {
    // Fills the caller's PF_ParamDef for one index at a time given in time_scale units; the filled
    // definition is handed back through checkin_param.
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                             A_long time_step, A_u_long time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def);
    PF_Err (*abort)(PF_ProgPtr effect_ref);
    // Non-zero when the user cancelled.
    PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
    // Sends the PF_CustomUIInfo whose events bits choose the windows.
    PF_Err (*register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo* info);
} PF_InteractCallbacks;

// ---- suites ---------------------------------------------------------------
typedef int32_t SPErr;

// Suites are found by name string and version number. Release passes the same pair used to
// acquire.
typedef struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, int32_t version);
} SPBasicSuite;

// Suite names used as the name argument of AcquireSuite.
#define kPFAppSuite "PF AE App Suite"
#define kPFParamUtilsSuite "PF Param Utils Suite"
#define kAEGPPluginHelperSuite "AE Plugin Helper Suite"
#define kAEGPPluginHelperSuite2 "AE Plugin Helper Suite2"
#define kPFAdvAppSuite "PF AE Adv App Suite"
#define kPFAdvTimeSuite "PF AE Adv Time Suite"

// Style-sheet numbers for PF_GetFontStyleSheet; 1 and 4 match the kinds of SystemFont and
// SmallBoldFont.
enum { PF_FontStyle_SYS = 1, PF_FontStyle_SMALL_BOLD = 4 };

typedef struct PFAppSuite1 {
    PF_Err (*PF_AppGetBgColor)(void* color);
    PF_Err (*PF_AppGetColor)(A_long ui_color, void* color);
    PF_Err (*PF_AppGetLanguage)(char* language);
    // Fills the font's name (256 bytes) and three 16-bit values.
    PF_Err (*PF_GetFontStyleSheet)(A_long sheet, char* font_name, A_short* font_num,
                                   A_short* size, A_short* style);
} PFAppSuite1;

typedef struct PFParamUtilsSuite1 {
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex index, const PF_ParamDef* def);
} PFParamUtilsSuite1;

enum { AEGP_Tool_ARROW = 0 };

typedef struct AEGP_PluginHelperSuite1 {
    PF_Err (*AEGP_GetCurrentTool)(A_long* tool);
} AEGP_PluginHelperSuite1;

typedef struct AEGP_PluginHelperSuite2 {
    PF_Err (*AEGP_ParseClipboard)(void);
} AEGP_PluginHelperSuite2;

typedef struct PFAdvAppSuite1 {
    PF_Err (*PF_RefreshAllWindows)(void);
} PFAdvAppSuite1;

typedef struct PFAdvTimeSuite1 {
    // Formats a time (in time-scale units) for display into 256 bytes.
    PF_Err (*PF_FormatTime)(PF_ProgPtr effect_ref, A_long time, A_u_long time_scale, char* text);
} PFAdvTimeSuite1;

// ---- in-data and out-data -------------------------------------------------
typedef struct PF_SpecVersion {
    // Spec version of the host, split into two 16-bit parts.
    A_short major;
    A_short minor;
} PF_SpecVersion;

// Times are counted in time_scale units, so current_time 60 with time_scale 30 is two seconds.
typedef struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    PF_SpecVersion version;
    A_long current_time;
    A_long time_step;
    A_long total_time;
    A_long local_time_step;
    A_u_long time_scale;
    A_long width;
    A_long height;
    // Each downsample factor is num / den: num 1 with den 2 halves that axis.
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    // The handle this module stores in out_data at global setup. The settings accessors read it
    // back.
    PF_Handle global_data;
    PF_Handle sequence_data;
    const SPBasicSuite* pica_basicP;
} PF_InData;

// Fixed-size text fields: name holds 32 bytes and return_msg holds 256, terminators included.
typedef struct PF_OutData {
    A_u_long my_version;
    char name[32];
    PF_Handle global_data;
    A_long num_params;
    PF_Handle sequence_data;
    A_long flat_sdata_size;
    A_long out_flags;
    char return_msg[256];
} PF_OutData;

// The effect's entry point, exported as "main".
typedef PF_Err (*PF_EffectMain)(A_long cmd, PF_InData* in_data, PF_OutData* out_data,
                                PF_ParamList params, PF_LayerDef* output, void* extra);

// Packs a version the host's way: 1.1.0 release is 558592 (0x00088600).
#define PF_VERSION(vers, subvers, bugvers, stage, build)                                \
    ((A_u_long)((((vers) & 0x7F) << 19) | (((subvers) & 0xF) << 15) |                  \
                (((bugvers) & 0xF) << 11) | (((stage) & 0x3) << 9) | ((build) & 0x1FF)))

// Two bits of the packed version, shifted left by 9. In the 1.1.0 example, RELEASE adds 3 << 9 =
// 1536, on top of 1 << 19 plus 1 << 15, for 558592.
enum { PF_Stage_DEVELOP = 0, PF_Stage_ALPHA = 1, PF_Stage_BETA = 2, PF_Stage_RELEASE = 3 };

#ifdef __cplusplus
}
#endif

#endif

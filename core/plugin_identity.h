/* Who the module says it is: read by the code, the property-list
 * generator and the resource script alike, so they cannot disagree.
 * Plain #defines only: windres preprocesses this file too. */
#ifndef VV_CORE_PLUGIN_IDENTITY_H
#define VV_CORE_PLUGIN_IDENTITY_H

#define VV_EFFECT_NAME "VA Voriv"
#define VV_EFFECT_CATEGORY "Brimvale"
#define VV_MATCH_NAME "qvx Basic Paint"

#define VV_MAJOR_VERSION 1
#define VV_MINOR_VERSION 1
#define VV_BUG_VERSION 0
/* 1.1.0, release stage, build 0, in the host's packed form. */
#define VV_PACKED_VERSION 558592
/* KEEP_RESOURCE_OPEN | NON_PARAM_VARY | SEQUENCE_DATA_NEEDS_FLATTENING |
 * I_DO_DIALOG | CUSTOM_UI */
#define VV_GLOBAL_OUT_FLAGS 0x8035

#define VV_PIPL_VERSION 2
#define VV_SPEC_VERSION_MAJOR 12
#define VV_SPEC_VERSION_MINOR 1
#define VV_INFO_FLAGS 0
#define VV_AE_RESERVED_FLAGS 0
#define VV_ENTRY_POINT "main"

/* Resource ids. */
#define VV_PIPL_RESOURCE_ID 16000
#define VV_MENU_POPUP 158
#define VV_DIALOG_PREFERENCES 160
#define VV_ICON_EYEDROPPER 161
#define VV_DIALOG_SET 162
#define VV_CURSOR_EYEDROPPER 152

#endif

// A loadable module without the entry point "main".
#if defined(_WIN32)
#define NO_ENTRY_EXPORT __declspec(dllexport)
#else
#define NO_ENTRY_EXPORT __attribute__((visibility("default")))
#endif

extern "C" NO_ENTRY_EXPORT int EffectMainMissing() { return 0; }

// Points LeakSanitizer at the suppressions of the GL driver's own allocations, so the
// window tests pass under the sanitizers without any setting in the environment.
extern "C" const char* __lsan_default_options() { return "suppressions=" TALVOR_LSAN_SUPPRESSIONS; }

/* keep_loaded.c - preloaded into the sanitizer test runs: shared libraries are never unloaded.
 * SDL loads the GL driver and other libraries at run time and unloads them again when it shuts
 * down; what they still hold then looks leaked to the leak checker at exit, because the globals
 * that pointed at it are gone with the library. Kept loaded, that memory stays reachable and a
 * real leak of ours still shows. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}

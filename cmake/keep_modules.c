/* Linked into every program of the sanitizer build only.
 *
 * The graphics driver is loaded and unloaded by the GL loader at run time.
 * Once unloaded, LeakSanitizer can no longer see the driver's own globals, so
 * every block the driver keeps for the life of the process shows up as a leak
 * from "<unknown module>", and its stack cannot be read. Keeping every module
 * loaded until exit leaves those blocks reachable and the report clean, while
 * the program's own leaks are still found. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}

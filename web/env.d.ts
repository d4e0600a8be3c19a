/** Origin of the communication server, fixed at build time. */
declare const __QUORVANE_SERVER_ORIGIN__: string;
/** The product version (project(... VERSION ...) in the root CMakeLists.txt), fixed at build time. */
declare const __QUORVANE_VERSION__: string;

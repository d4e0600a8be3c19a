/** The product version, from the root CMakeLists.txt (or QUORVANE_VERSION set by CMake). */
export function productVersion(): string;

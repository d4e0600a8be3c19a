// The client's own version: the same text as the project version the host compiles in, against
// which the host's updater compares releases. Kept in this one module until the build defines it.
export const appVersion = '0.2.8';

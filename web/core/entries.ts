// What the flows of one subsystem ask of another: connecting, reloading, signing out and the
// frame's buttons call these. Each owner declares its group on `Entries` by declaration merging
// and fills it when it registers; an entry nobody filled is absent and its caller goes on
// without it, so the page runs without that feature.

/** Entry groups by name; each owner adds its group. */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface Entries {}

/** What one subsystem fills, and what the registered subsystems filled together. */
export type EntryFills = { [K in keyof Entries]?: Partial<Entries[K]> };

/** Origin of the communication server, fixed at build time. */
declare const __QUORVANE_SERVER_ORIGIN__: string;

// A table of handlers by event type, one for each type of a union of typed events.
export type EventTable<E extends { type: string }> = { [K in E['type']]: (event: Extract<E, { type: K }>) => void };

/** Hands `event` to the handler of its type. */
export function runByType<E extends { type: string }>(table: EventTable<E>, event: E): void {
  (table[event.type as E['type']] as (event: E) => void)(event);
}

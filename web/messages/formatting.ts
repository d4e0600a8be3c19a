// Dates as the Russian locale writes them, in the local time zone. The formats are made once:
// making one per call costs more than the rest of a message row.

const TIME = new Intl.DateTimeFormat('ru-RU', {
  day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', second: '2-digit', hour12: false,
});
const DATE = new Intl.DateTimeFormat('ru-RU', { day: '2-digit', month: '2-digit', year: 'numeric' });

/** "16.12.2026, 03:34:12" */
export function messageTime(iso: string): string {
  return TIME.format(new Date(iso));
}

/** "16.12.2027" */
export function pinDate(iso: string): string {
  return DATE.format(new Date(iso));
}

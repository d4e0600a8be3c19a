// Dates as the Russian locale writes them, in the local time zone. The formats are made once:
// making one per call costs more than the rest of a message row. A date that does not parse
// shows as no text: a record from the server or the cache never stops the page drawing.

const TIME = new Intl.DateTimeFormat('ru-RU', {
  day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', second: '2-digit', hour12: false,
});
const DATE = new Intl.DateTimeFormat('ru-RU', { day: '2-digit', month: '2-digit', year: 'numeric' });

function formatted(format: Intl.DateTimeFormat, iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? '' : format.format(date);
}

/** "16.12.2026, 03:34:12" */
export function messageTime(iso: string): string {
  return formatted(TIME, iso);
}

/** "16.12.2027" */
export function pinDate(iso: string): string {
  return formatted(DATE, iso);
}

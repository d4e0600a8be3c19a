/** A byte count in MiB with two decimals, as the file dialogs show it. */
export function mib(bytes: number): string {
  return `${(bytes / 1_048_576).toFixed(2)} МиБ`;
}

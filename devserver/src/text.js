// @ts-check
// Checks of the texts clients send.

/**
 * @param {unknown} value
 * @param {number} min
 * @param {number} max
 * @returns {value is string}
 */
export function isText(value, min, max) {
  return typeof value === 'string' && value.length >= min && value.length <= max;
}

/**
 * A message body as it is kept: trimmed, or '' when it is not a text.
 * @param {unknown} value
 */
export function trimmedText(value) {
  return typeof value === 'string' ? value.trim() : '';
}

export const MAX_MESSAGE_LENGTH = 4000;

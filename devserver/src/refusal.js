// @ts-check

/** A refusal with an HTTP status and the text the client shows. */
export class Refusal extends Error {
  /**
   * @param {number} status
   * @param {string} message
   */
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

/**
 * @param {number} status
 * @param {string} message
 * @returns {never}
 */
export function refuse(status, message) {
  throw new Refusal(status, message);
}

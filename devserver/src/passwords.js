// @ts-check
// Passwords are kept only as scrypt hashes with a random salt.
import { randomBytes, scrypt, timingSafeEqual } from 'node:crypto';

/** The longest password taken, in UTF-16 code units, and the text of a longer one. */
export const MAX_PASSWORD_LENGTH = 1024;
export const PASSWORD_TOO_LONG = `Пароль: не длиннее ${MAX_PASSWORD_LENGTH} символов`;

/** @param {unknown} password */
export const passwordTooLong = (password) => typeof password === 'string' && password.length > MAX_PASSWORD_LENGTH;

/**
 * @param {string} password
 * @param {Buffer} salt
 * @param {number} length
 * @returns {Promise<Buffer>}
 */
function scryptAsync(password, salt, length) {
  return new Promise((resolve, reject) => {
    scrypt(password, salt, length, (error, key) => (error ? reject(error) : resolve(key)));
  });
}

/** @param {string} password */
export async function hashPassword(password) {
  const salt = randomBytes(16);
  const hash = await scryptAsync(password, salt, 32);
  return `${salt.toString('hex')}:${hash.toString('hex')}`;
}

/**
 * @param {string} password
 * @param {string} stored a value of hashPassword
 */
export async function checkPassword(password, stored) {
  const [saltHex = '', hashHex = ''] = stored.split(':');
  const expected = Buffer.from(hashHex, 'hex');
  const actual = await scryptAsync(password, Buffer.from(saltHex, 'hex'), expected.length);
  return timingSafeEqual(actual, expected);
}

// Compared against when the name is unknown, so both answers take the same time.
export const UNKNOWN_USER_HASH = await hashPassword(randomBytes(16).toString('hex'));

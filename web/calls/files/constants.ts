// Limits and texts of peer-to-peer file transfers. Window, marks and messages are the ones
// every peer of this protocol uses, so peers interoperate.
/** Size of one binary chunk of a transfer. */
export const fileChunkSize = 16 * 1024;
// The channel's low-water mark is the mesh's own.
export { LOW_WATER_BYTES as BUFFER_LOW } from '../mesh/peerChannel';

export const ACK_WINDOW = 262_144;
/** How much of a file the sender reads at once: one window. */
export const READ_BLOCK = ACK_WINDOW;
export const BUFFER_HIGH = 524_288;
export const CHANNEL_WAIT_MS = 20_000;
export const CHANNEL_POLL_MS = 100;
export const ACK_WAIT_MS = 30_000;
export const DRAIN_WAIT_MS = 15_000;
export const CONFIRM_WAIT_MS = 30_000;
export const NAME_LIMIT = 180;
/** A receiver's own: the most bytes one write of its sink takes (base64 of more leaves V8's regular heap). */
export const STORE_BATCH = 65_536;
/** A receiver holds at most the window and the chunk being stored; more means a sender ignores acks. */
export const CHAIN_LIMIT = ACK_WINDOW + 16_384;

export const BAD_SIZE = 'Неверный размер файла';
export const EMPTY_FILE = 'Пустые файлы пока не поддерживаются';
export const TRANSFER_PENDING = 'Предыдущая передача этому пользователю ещё не завершена';
export const CHANNEL_UNAVAILABLE = 'Не удалось подключить канал файлов. Попробуйте после восстановления связи.';
export const CANCELLED = 'Передача отменена';
export const ACK_LOST = 'Приём файла прерван';
export const PEER_DISCONNECTED = 'Peer disconnected';
export const CONNECTION_LOST = 'Передача прервана: соединение потеряно';
export const NOT_CONFIRMED = 'Не получено подтверждение сохранения файла';
export const TOO_BIG = 'Слишком большой файл';
export const INCOMPLETE = 'Файл получен не полностью';
export const ABORTED = 'Передача файла прервана';
export const DECLINED = 'Собеседник отклонил файл';
/** An offer the receiver never answered: a newer one took its place in its dialog. */
export const UNANSWERED = 'Получатель не ответил: пришло другое предложение файла';
/** An offer the receiver accepted but could not take: its save dialog or its file failed there. */
export const RECEIVER_FAILED = 'Получатель не смог сохранить файл';
export const PEER_LOST = 'Передача файла прервана при потере связи';
/** An offer whose sender went before it was answered. */
export const PEER_GONE = 'Собеседник отключился';

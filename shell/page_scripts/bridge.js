// @ts-check
// Defines window.quorvaneHost over the page channel `quorvaneBridge`. The shell writes the run's
// invoke key into KEY, so the key lives only in this closure. Top frame of the application
// origin only.
(function () {
  'use strict';
  if (window.top !== window || window.location.origin !== 'quorvane://localhost') return;
  if (window.quorvaneHost) return;
  const KEY = '__KEY__';
  // This document's own token: the host serves the calls of the page's latest document only.
  const DOCUMENT = Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
  let nextId = 1;
  const pending = new Map();
  const handlers = new Map();
  const waiting = [];
  /** @type {QuorvaneBridgeObject | null} */
  let channel = null;

  // Bytes cross as Base64: typed arrays and buffers on the way out as runs beside the call's
  // text, which names each by its place ({"__bytes__": n}); Uint8Array on the way in, from
  // {"__bytes__": text}. Lists of numbers stay lists. Read 8 Ki bytes at a time: an apply with
  // 32 Ki arguments takes 20 times as long per byte.
  function toBase64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x2000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x2000));
    return btoa(text);
  }
  // Straight from the text, four characters at a time: three times faster than atob and a
  // loop over its characters.
  const DIGITS = new Uint8Array(128);
  for (let i = 0; i < 64; i += 1) {
    DIGITS['ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'.charCodeAt(i)] = i;
  }
  function fromBase64(text) {
    const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
    const bytes = new Uint8Array(text.length / 4 * 3 - padding);
    let at = 0;
    for (let i = 0; i < text.length; i += 4) {
      // A character outside the table reads as undefined, which the shifts take as 0.
      const n = (/** @type {number} */ (DIGITS[text.charCodeAt(i)]) << 18) |
        (/** @type {number} */ (DIGITS[text.charCodeAt(i + 1)]) << 12) |
        (/** @type {number} */ (DIGITS[text.charCodeAt(i + 2) & 127]) << 6) |
        /** @type {number} */ (DIGITS[text.charCodeAt(i + 3) & 127]);
      bytes[at++] = n >> 16;
      if (at < bytes.length) bytes[at++] = (n >> 8) & 255;
      if (at < bytes.length) bytes[at++] = n & 255;
    }
    return bytes;
  }
  function outgoing(runs, value) {
    /** @type {Uint8Array | null} */
    let bytes = null;
    if (value instanceof ArrayBuffer) bytes = new Uint8Array(value);
    else if (ArrayBuffer.isView(value)) bytes = new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    if (bytes === null) return value;
    runs.push(toBase64(bytes));
    return { __bytes__: runs.length - 1 };
  }
  function incoming(key, value) {
    if (value !== null && typeof value === 'object' && typeof value.__bytes__ === 'string' &&
        Object.keys(value).length === 1) {
      return fromBase64(value.__bytes__);
    }
    return value;
  }

  // The runs cross the channel apart from the text: its own JSON carries them unescaped, and
  // the host decodes them as they come, with no JSON parser of its own reading them.
  function send(message) {
    const runs = [];
    const text = JSON.stringify(message, (key, value) => outgoing(runs, value));
    const deliver = runs.length > 0 ? (bridge) => bridge.callWithBytes(text, runs) : (bridge) => bridge.call(text);
    if (channel) deliver(channel); else waiting.push(deliver);
  }
  function receive(text) {
    let message;
    // The reviver visits every value; only a text that carries bytes needs it.
    const reviver = text.includes('"__bytes__"') ? incoming : undefined;
    try { message = JSON.parse(text, reviver); } catch { return; }
    // An answer or an event meant for the document before this one, which a load left behind.
    if (message === null || message.document !== DOCUMENT) return;
    if (message.kind === 'reply') {
      const call = pending.get(message.id);
      if (!call) return;
      pending.delete(message.id);
      if (message.ok) call.resolve(message.value); else call.reject(message.value);
    } else if (message.kind === 'event' || message.kind === 'channel') {
      const handler = handlers.get(message.handler);
      if (!handler) return;
      try {
        handler(message.kind === 'event' ? message.payload : message.message);
      } catch (error) { setTimeout(() => { throw error; }); }
    }
  }
  function connect() {
    if (typeof QWebChannel !== 'function' || !window.qt || !window.qt.webChannelTransport) return;
    new QWebChannel(window.qt.webChannelTransport, (webChannel) => {
      const bridge = webChannel.objects.quorvaneBridge;
      bridge.message.connect(receive);
      bridge.call(JSON.stringify({ document: DOCUMENT, key: KEY }));
      channel = bridge;
      waiting.splice(0).forEach((deliver) => deliver(bridge));
    });
  }

  function invoke(name, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      send({ id, cmd: String(name), args: args === undefined ? {} : args, key: KEY, document: DOCUMENT });
    });
  }
  function callback(handler) {
    const id = nextId++;
    handlers.set(id, handler);
    return id;
  }
  async function listen(event, handler) {
    const handlerId = callback(handler);
    let eventId;
    try {
      eventId = await invoke('plugin:event|listen', { event, handler: handlerId });
    } catch (error) {
      handlers.delete(handlerId);
      throw error;
    }
    let done = false;
    return () => {
      if (done) return;
      done = true;
      handlers.delete(handlerId);
      invoke('plugin:event|unlisten', { event, eventId }).catch(() => {});
    };
  }
  // A channel for a service that reports more than once; pass it as an argument.
  class Channel {
    constructor(onmessage) {
      this.onmessage = onmessage || (() => {});
      this.id = callback((message) => this.onmessage(message));
    }
    close() { handlers.delete(this.id); }
    toJSON() { return { __channel__: this.id }; }
  }

  Object.defineProperty(window, 'quorvaneHost', {
    value: Object.freeze({ invoke, listen, Channel }),
    writable: false, configurable: false, enumerable: false,
  });
  connect();
})();

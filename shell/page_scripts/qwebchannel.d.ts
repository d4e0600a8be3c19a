// What Qt's qwebchannel.js, which the shell injects before its own scripts, gives the page, and
// the one object of the shell's channel (shell/qt/bridge_object.h).
interface QuorvaneBridgeObject {
  call(text: string): void;
  callWithBytes(text: string, runs: string[]): void;
  message: { connect(handler: (text: string) => void): void };
}

declare const QWebChannel: new (
  transport: unknown,
  ready: (channel: { objects: { quorvaneBridge: QuorvaneBridgeObject } }) => void,
) => unknown;

interface Window {
  qt?: { webChannelTransport?: unknown };
}

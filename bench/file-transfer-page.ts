// The page side of the file transfer benchmark, bundled by bench/file-transfer.bench.mjs and
// evaluated in a page: one data channel carries 64 MiB either raw (the send-buffer marks only)
// or as a real transfer (acknowledgement window, confirmation), into a counting sink or, in the
// host, into a file through the host's sink. The receiving page shows the transfer as the
// client does: its events go to the files' handlers, whose line the page draws.
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { handleFileEvent } from '../web/calls/files/fileActions';
import { filesSlice } from '../web/calls/files/filesSlice';
import { openHostSink } from '../web/calls/files/hostSink';
import { TransferProgress } from '../web/calls/files/TransferProgress';
import { addSlice, appStore } from '../web/core/store';
import { BUFFER_HIGH, BUFFER_LOW, fileChunkSize } from '../web/calls/files/constants';
import type { FileKind } from '../web/calls/files/fileMessages';
import type { FileEvent } from '../web/calls/files/filesSlice';
import { createFileTransfers, type FileSink, type FileTransfers } from '../web/calls/files/transfers';
import type { PeerMessageOf } from '../web/core/channelRoute';
import { gathered } from './rtc-signalling';

const TOTAL = 64 << 20;

function settings(channel: RTCDataChannel): RTCDataChannel {
  channel.binaryType = 'arraybuffer';
  channel.bufferedAmountLowThreshold = BUFFER_LOW;
  return channel;
}

// The sending end's channel in the sending page, the receiving end's in the receiving page.
let sendEnd: Promise<RTCDataChannel> | null = null;
let receiveEnd: Promise<RTCDataChannel> | null = null;
let offering: RTCPeerConnection | null = null;

/** The sending end: makes the connection and its channel; answers the offer with candidates. */
async function offer(): Promise<RTCSessionDescriptionInit> {
  offering = new RTCPeerConnection();
  const made = settings(offering.createDataChannel('orvenix', { ordered: true }));
  sendEnd = new Promise((resolve) => made.addEventListener('open', () => resolve(made)));
  await offering.setLocalDescription(await offering.createOffer());
  return gathered(offering);
}

/** The receiving end: takes the offer and answers with its candidates. */
async function answer(remote: RTCSessionDescriptionInit): Promise<RTCSessionDescriptionInit> {
  const pc = new RTCPeerConnection();
  receiveEnd = new Promise((resolve) => {
    pc.addEventListener('datachannel', (event) => {
      const made = settings(event.channel);
      if (made.readyState === 'open') resolve(made);
      else made.addEventListener('open', () => resolve(made));
    });
  });
  await pc.setRemoteDescription(remote);
  await pc.setLocalDescription(await pc.createAnswer());
  return gathered(pc);
}

async function complete(remote: RTCSessionDescriptionInit): Promise<void> {
  await offering!.setRemoteDescription(remote);
  await sendEnd;
}

function countingSink(): FileSink {
  return { write: async () => undefined, close: async () => undefined, abort: async () => undefined };
}

/** Wires one end's transfers to its channel, with the chain that serialises handling. */
function transfersOn(open: RTCDataChannel, onEvent: (event: FileEvent) => void, onFailure: (failure: unknown) => void): FileTransfers {
  const files = createFileTransfers({ channel: () => open, roomId: () => 'bench', emit: onEvent });
  let chain = Promise.resolve();
  open.addEventListener('message', (event: MessageEvent) => {
    const data = event.data as ArrayBuffer | string;
    if (typeof data !== 'string') files.noteArrival('peer', data.byteLength);
    chain = chain.then(() => (typeof data === 'string'
      ? files.handleMessage('peer', JSON.parse(data) as PeerMessageOf<FileKind>)
      : files.receiveChunk('peer', data))).catch(onFailure);
  });
  return files;
}

let shown = false;

/** The transfer's line, drawn as the channel view draws it. */
function showLines(): void {
  if (shown) return;
  shown = true;
  addSlice(filesSlice);
  const place = document.createElement('div');
  document.body.append(place);
  createRoot(place).render(createElement(TransferProgress));
}

/**
 * Receives: raw counts bytes until the total; a transfer accepts into the given sink, its events
 * shown. Answers how many times the store told its listeners meanwhile (the view's work).
 */
async function receive(mode: 'raw' | 'transfer', path = ''): Promise<number> {
  const open = await receiveEnd!;
  if (mode === 'raw') {
    let got = 0;
    await new Promise<void>((resolve) => {
      open.onmessage = (event: MessageEvent) => {
        got += (event.data as ArrayBuffer).byteLength;
        if (got >= TOTAL) resolve();
      };
    });
    open.onmessage = null;
    open.send('done');
    return 0;
  }
  showLines();
  let notices = 0;
  const stop = appStore.subscribe(() => { notices += 1; });
  await new Promise<void>((resolve, reject) => {
    const files = transfersOn(open, (event) => {
      if (event.type !== 'file.offer') handleFileEvent(event);
      if (event.type === 'file.offer') {
        void (path === '' ? Promise.resolve(countingSink()) : openHostSink(path, event.size))
          .then((sink) => files.acceptFile(event.from, event.id, sink));
      }
      if (event.type === 'file.saved') resolve();
      if (event.type === 'file.failed') reject(new Error(event.text));
    }, reject);
  }).finally(stop);
  return notices;
}

/** Sends 64 MiB and answers the seconds until the receiver has them all. */
async function send(mode: 'raw' | 'transfer'): Promise<number> {
  const open = await sendEnd!;
  // The bytes come from memory on both sides of the comparison, so it measures the channel and
  // the flow control, not the page's file reads.
  const bytes = new Uint8Array(TOTAL).map((_, i) => i & 255).buffer;
  const start = performance.now();
  if (mode === 'raw') {
    const done = new Promise<void>((resolve) => { open.onmessage = () => resolve(); });
    for (let offset = 0; offset < TOTAL; offset += fileChunkSize) {
      if (open.bufferedAmount > BUFFER_HIGH) {
        await new Promise<void>((resolve) => open.addEventListener('bufferedamountlow', () => resolve(), { once: true }));
      }
      open.send(bytes.slice(offset, offset + fileChunkSize));
    }
    await done;
    open.onmessage = null;
    return (performance.now() - start) / 1000;
  }
  await new Promise<void>((resolve, reject) => {
    const files = transfersOn(open, (event) => {
      if (event.type === 'file.sent') resolve();
      if (event.type === 'file.failed') reject(new Error(event.text));
    }, reject);
    const file = { name: 'bench.bin', size: TOTAL, slice: (a: number, b: number) => ({ arrayBuffer: async () => bytes.slice(a, b) }) as Blob };
    files.offerFile('peer', file).catch(reject);
  });
  return (performance.now() - start) / 1000;
}

const fileBench = { offer, answer, complete, receive, send };
declare global {
  interface Window { fileBench: typeof fileBench }
}
window.fileBench = fileBench;

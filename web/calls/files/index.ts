// Peer-to-peer files, plugged into the calls subsystem. Their code loads with the peer mesh
// (`code`), which carries their route: an offer comes from the mesh, so the code is in by then.
import './files.css';
import { notify } from '../../core/activity';
import { errorText } from '../../core/api';
import { partComponent, type LazyPart } from '../../core/lazyPart';
import type { Overlay, Subsystem } from '../../core/registry';
import { patchSlice } from '../../core/store';
import { FileRecipient } from './FileRecipient';
import { filesSlice, selectPeer } from './filesSlice';

export type FilesCode = typeof import('./code');

declare module '../../core/registry' {
  interface Regions {
    /** Above the friend removal (110). */
    sendFileDialog: Overlay;
    /** Above the send dialog (120). */
    incomingFileDialog: Overlay;
  }
}

export function filesPart(code: LazyPart<{ files: FilesCode }>) {
  return {
    slices: [filesSlice],
    channelRoute: () => code.load().then((module) => module.files.fileRoute),
    events: {
      // The peers of the room before are gone: so is the recipient chosen among them.
      'voice.joining': () => selectPeer(''),
      // "Do not disturb" declines the waiting offer; an offer comes only from the mesh, whose code brings this.
      'presence.changed': ({ presence }) => {
        if (presence === 'dnd') void code.loaded?.files.answerIncomingFile(false).catch(() => undefined);
      },
      // The page that took the session over holds the room now: this page's file dialogs close
      // with its session, and the replacement notice says why.
      replaced: () => patchSlice('files', { fileToSend: null, incomingFile: null, nextOffer: null }),
    },
    regions: {
      sendFileDialog: { layer: 110, component: partComponent(code, (module) => module.files.SendFileDialog) },
      incomingFileDialog: { layer: 120, component: partComponent(code, (module) => module.files.IncomingFileDialog) },
      channelFooter: partComponent(code, (module) => module.files.TransferProgress),
      // The bar's right group, before remote control's button.
      barRight: FileRecipient,
    },
    entries: {
      files: {
        selectPeer,
        offerFile: (file) => {
          code.load().then((module) => module.files.openSendFile(file), (failure: unknown) => notify(errorText(failure)));
        },
      },
    },
  } satisfies Pick<Subsystem, 'slices' | 'channelRoute' | 'events' | 'regions' | 'entries'>;
}

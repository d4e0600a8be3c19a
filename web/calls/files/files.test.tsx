import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SessionEvent } from '../../core/sessionEvents';
import { addSlice, appStore, patchSlice, removeSlice, resetStore } from '../../core/store';
import { installHost, type HostAnswer, type StandInHost } from '../../testing/hostBridge';
import type { FakeSession } from '../../testing/session';
import { ownMedia } from '../../testing/store';
import { MEMBER_TOKENS, TOKEN_BACK_MS } from '../../core/memberBudget';
import { ABORTED } from './constants';
import { answerIncomingFile, DND_DECLINED, filesOf, OFFER_SETTLE_MS, handleFileEvent, openSendFile, sendChosenFile } from './fileActions';
import * as fileCode from './code';
import { fileRoute } from './fileRoute';
import { filesSlice, type FileEvent } from './filesSlice';
import { filesPart } from './index';
import { openHostSink, WRITE_FAILED } from './hostSink';
import { IncomingFileDialog } from './IncomingFileDialog';
import { SendFileDialog } from './SendFileDialog';
import { lineText } from './transferLines';
import { DONE_LINE_MS, TransferProgress } from './TransferProgress';
import type { FileChannel, FileSink } from './transfers';


let sent: Record<string, unknown>[];
let channelOpen: boolean;
let session: FakeSession;
let events: SessionEvent[];
let host: StandInHost;

function fakeChannel(): FileChannel {
  return {
    get readyState() { return channelOpen ? 'open' : 'closed'; },
    bufferedAmount: 0, bufferedAmountLowThreshold: 0,
    send: (data) => { sent.push(JSON.parse(data as string) as Record<string, unknown>); },
    addEventListener: () => undefined, removeEventListener: () => undefined,
  };
}

beforeEach(() => {
  resetStore();
  addSlice(filesSlice);
  sent = [];
  events = [];
  channelOpen = true;
  const channel = fakeChannel();
  // The transfers use only the channel's part that FileChannel names.
  const openChannel = () => {
    if (!channelOpen) throw new Error('P2P-канал ещё не подключён');
    return channel as unknown as RTCDataChannel;
  };
  session = ownMedia({ roomId: 'v1', emit: (event) => void events.push(event), channel: openChannel });
  patchSlice('link', { session });
  patchSlice('room', { voiceRoomId: 'v1', roomPeers: [{ id: 'bob', username: 'bob' }] });
  host = installHost();
});

afterEach(() => {
  vi.useRealTimers();
  cleanup();
  removeSlice('files');
  host.remove();
});

const files = () => appStore.getState().files;
/** What the transfer lines read, the oldest first. */
const lineTexts = () => files().transferLines.map(lineText);
const toast = () => appStore.getState().notice.toast;
/** The peer's offer reaches the session's transfers, which hand it to the files' handler. */
/** The time an offer stays before it shows (under fake timers too). */
async function offerSettles(): Promise<void> {
  if (vi.isFakeTimers()) vi.advanceTimersByTime(OFFER_SETTLE_MS);
  else await new Promise((resolve) => { setTimeout(resolve, OFFER_SETTLE_MS); });
}

/** An offer's frame, and the time it stays. */
async function offerArrives(id = 'i1', from = 'bob'): Promise<void> {
  await act(async () => {
    await filesOf(session).handleMessage(from, { kind: 'file.offer', id, name: 'plan.pdf', size: 3_145_728 });
    await offerSettles();
  });
}

describe('the send-file dialog', () => {
  it.each<[string, () => void, string]>([
    ['the open conversation', () => patchSlice('ui', { directContact: { id: 'carol', username: 'carol' }, homeView: true }), 'carol'],
    ['the chosen peer', () => patchSlice('files', { selectedPeer: 'bob' }), 'bob'],
    ['the chosen peer in the channel view, a conversation left behind', () => {
      patchSlice('ui', { directContact: { id: 'carol', username: 'carol' }, homeView: false });
      patchSlice('files', { selectedPeer: 'bob' });
    }, 'bob'],
    ['nobody', () => undefined, ''],
  ])('presets the recipient to %s', (_case, setup, recipient) => {
    setup();
    openSendFile(new File(['abc'], 'a.txt'));
    expect(files().fileRecipient).toBe(recipient);
  });

  it.each<[string, string, string, boolean]>([
    ['no recipient', '', 'v1', true],
    ['no voice room', 'bob', '', true],
    ['a recipient in a room', 'bob', 'v1', false],
  ])('with %s the send button is disabled: %s', (_case, recipient, room, disabled) => {
    patchSlice('room', { voiceRoomId: room });
    render(<SendFileDialog />);
    act(() => openSendFile(new File([new Uint8Array(1_572_864)], 'big.bin')));
    act(() => patchSlice('files', { fileRecipient: recipient }));
    expect(screen.getByText('big.bin · 1.50 МиБ')).toBeTruthy();
    expect((screen.getByText('Отправить') as HTMLButtonElement).disabled).toBe(disabled);
  });

  it('offers the file, shows the waiting text, and opens again for the same file', async () => {
    const file = new File(['abc'], 'a.txt');
    render(<SendFileDialog />);
    act(() => openSendFile(file));
    fireEvent.change(screen.getByLabelText('Получатель файла'), { target: { value: 'bob' } });
    await act(async () => { fireEvent.click(screen.getByText('Отправить')); });
    expect(screen.queryByText('Отправить файл')).toBeNull();
    expect(sent).toEqual([{ kind: 'file.offer', id: expect.any(String), name: 'a.txt', size: 3 }]);
    expect(lineTexts()).toEqual(['a.txt · для bob: Ожидаем принятия']);
    act(() => openSendFile(file));
    expect(screen.getByText('Отправить файл')).toBeTruthy();
    fireEvent.click(screen.getByText('Отмена'));
    expect(files().fileToSend).toBeNull();
  });

  it('a refused offer shows the failure and that the transfer did not start', async () => {
    openSendFile(new File([], 'empty.txt'));
    patchSlice('files', { fileRecipient: 'bob' });
    await sendChosenFile();
    expect(toast()).toBe('empty.txt · для bob: Пустые файлы пока не поддерживаются');
    expect(lineTexts()).toEqual(['empty.txt · для bob: Передача не началась']);
  });
});

describe('answering an offer', () => {
  it.each<[string, string, string]>([
    ['a peer of the room', 'bob', 'bob'],
    ['someone not among the room\'s peers', 'zed', 'Пользователь'],
  ])('names the sender, %s, shows the size, and outside the host accepts into memory', async (_case, from, shown) => {
    render(<IncomingFileDialog />);
    await offerArrives('i1', from);
    expect(screen.getByText(shown).tagName).toBe('B');
    expect(screen.getByText('3.00 МиБ')).toBeTruthy();
    await act(async () => { fireEvent.click(screen.getByText('Принять')); });
    expect(sent.at(-1)).toEqual({ kind: 'file.accept', id: 'i1', ack: true });
    expect(screen.queryByText('Входящий файл')).toBeNull();
  });

  it('in do-not-disturb declines at once with an activity entry and no dialog', async () => {
    patchSlice('account', { presence: 'dnd' });
    await offerArrives();
    expect(sent.at(-1)).toEqual({ kind: 'file.reject', id: 'i1' });
    expect(files().incomingFile).toBeNull();
    expect(appStore.getState().activity.entries[0]?.text).toBe(DND_DECLINED);
    expect(toast()).toBe('');
  });

  it('in do-not-disturb a member\'s many offers are all declined but leave a few entries a minute, its budget', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    patchSlice('account', { presence: 'dnd' });
    patchSlice('activity', { entries: [{ id: 'old', text: 'Вызов от ann' }] });
    try {
      for (let i = 0; i < 60; i += 1) await offerArrives(`b${i}`, 'bob');
      await offerArrives('e1', 'eve');
      vi.advanceTimersByTime(TOKEN_BACK_MS);
      await offerArrives('b60', 'bob');
      await offerArrives('b61', 'bob');
    } finally {
      vi.useRealTimers();
    }
    expect(sent.filter((message) => message.kind === 'file.reject')).toHaveLength(63);
    expect(appStore.getState().activity.entries.map((entry) => entry.text))
      .toEqual([...Array<string>(MEMBER_TOKENS + 2).fill(DND_DECLINED), 'Вызов от ann']);
  });

  it.each<[string, string, () => void, Record<string, unknown>[]]>([
    ['from another peer: the shown one, never answered, is refused as such', 'eve', () => undefined, [{ kind: 'file.reject', id: 'i1', reason: 'replaced' }]],
    ['from the same sender after its connection dropped: nothing is declined', 'bob',
      () => filesOf(session).dropPeer('bob', true), []],
  ])('a newer offer %s, and the newer one is taken', async (_case, from, between, declined) => {
    await offerArrives('i1', 'bob');
    between();
    await offerArrives('i2', from);
    expect(sent).toEqual(declined);
    expect(files().incomingFile).toEqual({ from, id: 'i2', name: 'plan.pdf', size: 3_145_728 });
    await answerIncomingFile(true);
    expect(sent).toEqual([...declined, { kind: 'file.accept', id: 'i2', ack: true }]);
  });

  it.each<[string, string[], Record<string, unknown>[], string | null]>([
    ['a newer offer waits for the answer and shows after it', ['eve'], [], 'e1'],
    ['of two newer offers the later waits; the earlier, never shown, is refused as not answered', ['eve', 'zed'],
      [{ kind: 'file.reject', id: 'e1', reason: 'replaced' }], 'z1'],
  ])('in the host an offer accepted while its save dialog is open: %s', async (_case, others, refused, next) => {
    patchSlice('host', { shell: true });
    render(<IncomingFileDialog />);
    await offerArrives('i1', 'bob');
    host.answers['plugin:dialog|save'] = async () => {
      for (const from of others) await offerArrives(`${from[0]}1`, from);
      // The dialog stays on the accepted offer, its buttons no longer taking a second answer.
      expect([files().incomingFile?.id, (screen.getByText('Принять') as HTMLButtonElement).disabled]).toEqual(['i1', true]);
      return '/tmp/plan.pdf';
    };
    host.answers['plugin:fs|open'] = () => 7;
    await act(() => answerIncomingFile(true));
    expect(sent).toEqual([...refused, { kind: 'file.accept', id: 'i1', ack: true }]);
    expect([files().incomingFile?.id ?? null, files().answering, files().nextOffer]).toEqual([next, false, null]);
  });

  it('a member whose offers the user declines one after another is never held back', async () => {
    const shown: (string | undefined)[] = [];
    for (let i = 0; i < 3 * MEMBER_TOKENS; i += 1) {
      await offerArrives(`b${i}`, 'bob');
      shown.push(files().incomingFile?.id);
      await answerIncomingFile(false);
    }
    expect(shown).toEqual(Array.from({ length: 3 * MEMBER_TOKENS }, (_, i) => `b${i}`));
  });

  it('a member\'s flood of offers, each aborted once it showed: a few show, a few notices; another member\'s offer still shows', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    const start = performance.now();
    render(<IncomingFileDialog />);
    const toasts: string[] = [];
    const stop = appStore.subscribe(() => {
      const text = toast();
      if (text !== '' && text !== toasts.at(-1)) toasts.push(text);
    });
    let shown = 0;
    const counting = appStore.subscribe(() => { if (files().incomingFile?.from === 'eve') shown += 1; });
    try {
      for (let i = 0; i < 1_000; i += 1) {
        await offerArrives(`e${i}`, 'eve');
        await act(() => filesOf(session).handleMessage('eve', { kind: 'file.abort', id: `e${i}` }));
      }
      await offerArrives('i1', 'bob');
    } finally {
      stop();
      counting();
    }
    // A few a minute: the tokens, and one back every interval of the fake time the offers stayed.
    const few = MEMBER_TOKENS + Math.floor((performance.now() - start) / TOKEN_BACK_MS);
    vi.useRealTimers();
    expect({ shown: shown <= few, toasts: toasts.length <= few }).toEqual({ shown: true, toasts: true });
    expect(files().incomingFile?.id).toBe('i1');
    expect(screen.getByText('bob').tagName).toBe('B');
  });

  it('offers withdrawn before they stayed their while never show and say nothing', async () => {
    render(<IncomingFileDialog />);
    const seen: string[] = [];
    const stop = appStore.subscribe(() => {
      const { incomingFile } = files();
      if (incomingFile?.from === 'eve' && incomingFile.id !== seen.at(-1)) seen.push(incomingFile.id);
      if (toast() !== '' && toast() !== seen.at(-1)) seen.push(toast());
    });
    try {
      await act(async () => {
        for (let i = 0; i < 1_000; i += 1) {
          await filesOf(session).handleMessage('eve', { kind: 'file.offer', id: `e${i}`, name: 'spam.bin', size: 10 });
          // Every other abort comes a task later.
          if (i % 2 === 1) await new Promise((resolve) => { setTimeout(resolve, 0); });
          await filesOf(session).handleMessage('eve', { kind: 'file.abort', id: `e${i}` });
        }
        await offerSettles();
      });
      await offerArrives('i1', 'bob');
    } finally {
      stop();
    }
    expect({ seen, shown: files().incomingFile?.id }).toEqual({ seen: [], shown: 'i1' });
  });

  it.each([
    ['do not disturb declines the waiting offer', 'dnd', [{ kind: 'file.reject', id: 'i1' }], null],
    ['another presence leaves it waiting', 'away', [], 'i1'],
  ])('%s', async (_case, presence, declined, waiting) => {
    // The files' part as the calls subsystem plugs it in, its code in.
    const part = filesPart({ loaded: { files: fileCode }, load: async () => ({ files: fileCode }), subscribe: () => () => undefined });
    await offerArrives();
    part.events['presence.changed']({ type: 'presence.changed', presence });
    await vi.waitFor(() => expect(sent).toEqual(declined));
    expect(files().incomingFile?.id ?? null).toBe(waiting);
  });

  it('a decline after the sender left shows why and closes the dialog', async () => {
    await offerArrives();
    channelOpen = false;
    await answerIncomingFile(false);
    expect(toast()).toBe('plan.pdf · от bob: P2P-канал ещё не подключён');
    expect(files().incomingFile).toBeNull();
  });

  const refuse = (text: string): HostAnswer => () => { throw text; };

  it.each<[string, HostAnswer, HostAnswer, Record<string, unknown>[], string[], string]>([
    ['a cancelled dialog declines', () => null, () => 7, [{ kind: 'file.reject', id: 'i1' }], ['plugin:dialog|save'], ''],
    ['a picked path opens a file and accepts', () => '/tmp/plan.pdf', () => 7, [{ kind: 'file.accept', id: 'i1', ack: true }],
      ['plugin:dialog|save', 'plugin:fs|open'], ''],
    // The user wanted these: the sender is told the file could not be taken, not that it was declined.
    ['a failing dialog refuses as failed and says why', refuse('dialog refused'), () => 7, [{ kind: 'file.reject', id: 'i1', reason: 'failed' }],
      ['plugin:dialog|save'], 'plan.pdf · от bob: dialog refused'],
    ['a file that does not open refuses as failed and says why', () => '/tmp/plan.pdf', refuse('permission denied'),
      [{ kind: 'file.reject', id: 'i1', reason: 'failed' }], ['plugin:dialog|save', 'plugin:fs|open'], 'plan.pdf · от bob: permission denied'],
  ])('in the host %s', async (_case, save, open, messages, commands, notice) => {
    patchSlice('host', { shell: true });
    host.answers['plugin:dialog|save'] = save;
    host.answers['plugin:fs|open'] = open;
    await offerArrives();
    await answerIncomingFile(true);
    expect(sent).toEqual(messages);
    expect(host.calls.map(({ name }) => name)).toEqual(commands);
    expect(host.calls[0]!.args).toEqual({ options: { defaultPath: 'plan.pdf', title: 'Куда сохранить файл?' } });
    expect(files().incomingFile).toBeNull();
    expect(filesOf(session).incoming.size).toBe(messages[0]?.kind === 'file.accept' ? 1 : 0);
    expect(toast()).toBe(notice);
  });

  it('in the host a save dialog cancelled after its sender dropped and offered anew leaves the new offer', async () => {
    patchSlice('host', { shell: true });
    await offerArrives('i1');
    host.answers['plugin:dialog|save'] = async () => {
      filesOf(session).dropPeer('bob', true);
      await offerArrives('i2');
      return null;
    };
    await answerIncomingFile(true);
    expect(files().incomingFile?.id).toBe('i2');
    expect(filesOf(session).incoming.get('bob')?.id).toBe('i2');
    host.answers['plugin:dialog|save'] = () => '/tmp/plan.pdf';
    host.answers['plugin:fs|open'] = () => 7;
    await answerIncomingFile(true);
    expect(sent.at(-1)).toEqual({ kind: 'file.accept', id: 'i2', ack: true });
  });

  it('in the host an offer withdrawn while the dialog was open removes only its temporary and says so', async () => {
    patchSlice('host', { shell: true });
    await offerArrives();
    host.answers['plugin:dialog|save'] = () => {
      void filesOf(session).handleMessage('bob', { kind: 'file.abort', id: 'i1' });
      return '/tmp/plan.pdf';
    };
    host.answers['plugin:fs|open'] = () => 7;
    await answerIncomingFile(true);
    expect(host.calls.map(({ name }) => name)).toEqual(
      ['plugin:dialog|save', 'plugin:fs|open', 'plugin:resources|close', 'plugin:fs|remove'],
    );
    expect(host.calls[1]!.args).toEqual({ path: '/tmp/.quorvane-part-plan.pdf', options: { write: true, createNew: true } });
    expect(host.calls.at(-1)!.args).toEqual({ path: '/tmp/.quorvane-part-plan.pdf' });
    expect(toast()).toBe(`plan.pdf · от bob: ${ABORTED}`);
  });
});

describe('the session\'s peer mesh', () => {
  it('the files\' route hands "file." messages, chunks, arrivals and dropped peers to the session\'s transfers', async () => {
    const route = fileRoute(session);
    expect(Object.keys(route.guards).sort()).toEqual(
      ['file.abort', 'file.accept', 'file.ack', 'file.end', 'file.offer', 'file.received', 'file.reject'],
    );
    await route.receive('bob', { kind: 'file.offer', id: 'i', name: 'a.bin', size: 2 });
    expect(filesOf(session).acceptFile('bob', 'i')).toBe(true);
    route.bytesArrived!('bob', 2);
    await route.receiveBytes!('bob', new Uint8Array([1, 2]).buffer);
    expect(sent.at(-1)).toEqual({ kind: 'file.ack', id: 'i', received: 2 });
    route.peerDropped!('bob', true);
    expect(filesOf(session).incoming.size).toBe(0);
  });
});

describe('the host file sink', () => {
  let stored = 10;
  beforeEach(() => { stored = 10; });

  it.each<[string, number[], string | null, number[]]>([
    ['whole writes', [10], null, [10]],
    ['partial writes until every byte is written', [4, 3, 3], null, [10, 6, 3]],
    ['a 0 answer', [4, 0], WRITE_FAILED, [10, 6]],
  ])('%s', async (_case, answers, failure, lengths) => {
    host.answers['plugin:fs|open'] = () => 3;
    host.answers['plugin:fs|write'] = () => answers.shift();
    const sink = await openHostSink('/tmp/x.bin', 10);
    const written = sink.write(new Uint8Array(10).map((_, i) => i));
    if (failure) await expect(written).rejects.toThrow(failure);
    else await written;
    const writes = host.named('plugin:fs|write').map(({ args }) => args);
    expect(writes.map((args) => (args.data as Uint8Array).length)).toEqual(lengths);
    expect(writes.every((args) => args.rid === 3 && args.data instanceof Uint8Array)).toBe(true);
    expect(Array.from(writes.at(-1)!.data as Uint8Array).at(-1)).toBe(9);
  });

  const part = '/home/u/Downloads/.quorvane-part-x.bin';
  it.each<[string, (sink: FileSink) => Promise<unknown>, string[]]>([
    ['a whole file is renamed over the picked path, once', async (sink) => {
      await sink.close();
      await sink.close();
      await sink.abort();
    }, ['plugin:fs|fstat {"rid":3}', `plugin:fs|rename {"oldPath":"${part}","newPath":"/home/u/Downloads/x.bin"}`,
      'plugin:resources|close {"rid":3}']],
    ['a file of another size is removed and fails', async (sink) => {
      stored = 9;
      await expect(sink.close()).rejects.toThrow(WRITE_FAILED);
      await sink.abort();
    }, ['plugin:fs|fstat {"rid":3}', 'plugin:resources|close {"rid":3}', `plugin:fs|remove {"path":"${part}"}`]],
    ['an abort removes only the temporary, once', async (sink) => {
      await sink.abort();
      await sink.abort();
      await sink.close();
    }, ['plugin:resources|close {"rid":3}', `plugin:fs|remove {"path":"${part}"}`]],
  ])('%s', async (_case, steps, commands) => {
    host.answers['plugin:fs|open'] = () => 3;
    host.answers['plugin:fs|fstat'] = () => ({ size: stored });
    const sink = await openHostSink('/home/u/Downloads/x.bin', 10);
    await steps(sink);
    expect(host.calls.map(({ name, args }) => `${name} ${JSON.stringify(args)}`)).toEqual([
      `plugin:fs|open {"path":"${part}","options":{"write":true,"createNew":true}}`, ...commands,
    ]);
  });
});

describe('the transfer lines', () => {
  it('a running line shows its file, peer and percentage, and nothing to press', () => {
    render(<TransferProgress />);
    act(() => handleFileEvent({ type: 'file.progress', direction: 'in', peerId: 'bob', id: 't', name: 'a.txt', percent: 42 }));
    expect(screen.getByText('a.txt · от bob: 42%').className).toBe('transfer-progress');
    expect(screen.queryByRole('button')).toBeNull();
  });

  it.each<[string, FileEvent, string, string]>([
    ['saved', { type: 'file.saved', from: 'bob', id: 't', name: 'a.txt' }, 'a.txt · от bob: Сохранён файл', ''],
    ['sent', { type: 'file.sent', peerId: 'bob', id: 't', name: 'a.txt' }, 'a.txt · для bob: Передача завершена', ''],
    ['a transfer that ended without its file',
      { type: 'file.failed', direction: 'in', peerId: 'zed', id: 't', name: 'a.txt', text: 'Не удалось записать файл' },
      'a.txt · от Участник: Не удалось записать файл', 'a.txt · от Участник: Не удалось записать файл'],
  ])('after %s a line reads its file, peer and state, with its notice; a click or the keyboard hides it', (_case, event, text, notice) => {
    render(<TransferProgress />);
    act(() => handleFileEvent(event));
    // A button: the keyboard reaches it as the pointer does.
    const line = screen.getByRole('button', { name: text });
    expect([line.className, line.title]).toEqual(['transfer-progress', 'Скрыть']);
    expect(toast()).toBe(notice);
    fireEvent.click(line);
    expect(screen.queryByText(text)).toBeNull();
  });

  it('a transfer\'s progress reaches the view ten times a second at most, its latest percentage shown, none after its end', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
    try {
      let told = 0;
      const stop = appStore.subscribe(() => { told += 1; });
      const progress = (percent: number): FileEvent => ({ type: 'file.progress', direction: 'in', peerId: 'bob', id: 't', name: 'a.bin', percent });
      // 1,400 chunks a second for one second, the percentage rising by one every 14 chunks.
      for (let chunk = 0; chunk < 1_400; chunk += 1) {
        handleFileEvent(progress(Math.floor(chunk / 14)));
        vi.advanceTimersByTime(1_000 / 1_400);
      }
      vi.advanceTimersByTime(100);
      const shownInASecond = told;
      expect(lineTexts()).toEqual(['a.bin · от bob: 99%']);
      handleFileEvent(progress(100));
      handleFileEvent({ type: 'file.saved', from: 'bob', id: 't', name: 'a.bin' });
      vi.advanceTimersByTime(1_000);
      stop();
      expect({ shownInASecond: shownInASecond <= 11, lines: lineTexts() }).toEqual({ shownInASecond: true, lines: ['a.bin · от bob: Сохранён файл'] });
    } finally {
      vi.useRealTimers();
    }
  });

  it('twelve files sent and one failed: three lines show, the failure among them, the rest counted; those sent leave by themselves', () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      render(<TransferProgress />);
      act(() => {
        handleFileEvent({ type: 'file.failed', direction: 'out', peerId: 'bob', id: 'bad', name: 'сбой.bin', text: ABORTED });
        for (let i = 0; i < 12; i += 1) handleFileEvent({ type: 'file.sent', peerId: 'bob', id: `t${i}`, name: `${i}.bin`, percent: 100 } as FileEvent);
      });
      const shown = () => screen.getAllByRole('button').map((line) => line.textContent?.trim());
      expect([shown(), screen.getByText('Ещё передач: 10').className]).toEqual([
        [`сбой.bin · для bob: ${ABORTED}`, '10.bin · для bob: Передача завершена', '11.bin · для bob: Передача завершена'], 'transfer-more',
      ]);
      // Each pair shown leaves a few seconds after it showed.
      for (let pair = 0; pair < 6; pair += 1) act(() => void vi.advanceTimersByTime(DONE_LINE_MS));
      expect([shown(), screen.queryByText(/Ещё передач/)]).toEqual([[`сбой.bin · для bob: ${ABORTED}`], null]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a line hidden from the keyboard hands the focus to the next line, the last one to the message field', () => {
    render(<><TransferProgress /><input data-message-field="" aria-label="Сообщение" /></>);
    act(() => {
      for (const id of ['a', 'b']) handleFileEvent({ type: 'file.failed', direction: 'out', peerId: 'bob', id, name: `${id}.bin`, text: ABORTED });
    });
    const [first] = screen.getAllByRole('button');
    first!.focus();
    fireEvent.click(first!);
    expect(document.activeElement?.textContent?.trim()).toBe(`b.bin · для bob: ${ABORTED}`);
    fireEvent.click(document.activeElement!);
    expect(document.activeElement).toBe(screen.getByLabelText('Сообщение'));
  });

  it('two transfers keep a line each: one ending without its file leaves its end shown while the other goes on', () => {
    patchSlice('room', { roomPeers: [{ id: 'bob', username: 'bob' }, { id: 'eve', username: 'eve' }] });
    render(<TransferProgress />);
    const progress = (peerId: string, id: string, name: string, percent: number): FileEvent => ({ type: 'file.progress', direction: 'out', peerId, id, name, percent });
    act(() => {
      handleFileEvent(progress('bob', 'b', 'big.bin', 5));
      handleFileEvent(progress('eve', 'e', 'small.bin', 10));
      handleFileEvent({ type: 'file.failed', direction: 'out', peerId: 'eve', id: 'e', name: 'small.bin', text: 'Передача файла прервана при потере связи' });
      patchSlice('room', { roomPeers: [{ id: 'bob', username: 'bob' }] });
      handleFileEvent(progress('bob', 'b', 'big.bin', 60));
      handleFileEvent({ type: 'file.sent', peerId: 'bob', id: 'b', name: 'big.bin' });
    });
    const shown = ['big.bin · для bob: Передача завершена', 'small.bin · для eve: Передача файла прервана при потере связи'];
    expect(screen.getAllByText(/ · для /).map((line) => line.textContent?.trim())).toEqual(shown);
    expect(toast()).toBe(shown[1]);
    // The next transfer to bob has a line of its own.
    act(() => handleFileEvent(progress('bob', 'b2', 'next.bin', 1)));
    expect(lineTexts()).toEqual([...shown, 'next.bin · для bob: 1%']);
  });

  it.each<[string, () => void | Promise<void>, string]>([
    ['its sender left', () => filesOf(session).dropPeer('bob', true), 'plan.pdf · от bob: Собеседник отключился'],
    ['its sender aborted it', () => filesOf(session).handleMessage('bob', { kind: 'file.abort', id: 'i1' }), `plan.pdf · от bob: ${ABORTED}`],
  ])('an offer waiting for its answer closes when %s, saying so', async (_case, step, notice) => {
    render(<IncomingFileDialog />);
    await offerArrives();
    await act(async () => { await step(); });
    expect(screen.queryByText('Входящий файл')).toBeNull();
    expect([toast(), sent, lineTexts()]).toEqual([notice, [], []]);
  });

  it.each([['dialog', 'incoming'], ['dialog', 'send']])('a page another page of the account takes over closes its %s (%s)', async (_what, which) => {
    const part = filesPart({ loaded: { files: fileCode }, load: async () => ({ files: fileCode }), subscribe: () => () => undefined });
    if (which === 'incoming') await offerArrives();
    else openSendFile(new File(['abc'], 'a.txt'));
    part.events.replaced();
    expect([files().incomingFile, files().fileToSend]).toEqual([null, null]);
  });

  it.each<[string, () => string, string, string]>([
    ['becomes a download', () => 'blob:x', 'a.txt · от bob: Файл получен', ''],
    ['that cannot be saved says so', () => { throw new Error('no URL'); }, 'a.txt · от bob: Не удалось сохранить файл: no URL',
      'a.txt · от bob: Не удалось сохранить файл: no URL'],
  ])('a complete file outside the host %s', (_case, objectUrl, status, notice) => {
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    URL.createObjectURL = vi.fn(objectUrl);
    URL.revokeObjectURL = vi.fn();
    handleFileEvent({ type: 'file.complete', from: 'bob', id: 't', name: 'a.txt', blob: new Blob(['x']) });
    expect(click).toHaveBeenCalledTimes(notice === '' ? 1 : 0);
    if (notice === '') expect((click.mock.contexts[0] as HTMLAnchorElement).download).toBe('a.txt');
    expect(lineTexts()).toEqual([status]);
    expect(toast()).toBe(notice);
    click.mockRestore();
  });
});

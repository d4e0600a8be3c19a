import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { BottomControls } from '../core/bottomBar/BottomControls';
import type { Bootstrap, Room } from '../core/protocol';
import { registerSubsystem } from '../core/registry';
import { appStore, patchSlice, resetStore } from '../core/store';
import { callSession } from '../testing/calls';
import { FrameHarness, type FrameFixtureState } from '../testing/frame';
import { plugAudioSettings, standInSession } from '../testing/store';
import { defaultAudioSettings } from '../audio';
import { calls } from '.';
import { voiceSlice } from './voiceSlice';

const rooms: Room[] = [
  { id: 'v1', name: 'голос', kind: 'voice', community_id: 'c1' },
  { id: 't1', name: 'общий', kind: 'text', community_id: 'c1' },
];
const record: Bootstrap = { user: { id: 'me', username: 'ann' }, iceServers: [], contacts: [], calls: [], rooms, communities: [] };

const state = () => appStore.getState();
const settle = () => act(async () => {
  await new Promise((resolve) => setTimeout(resolve, 0));
});

/** A session in the joined room, standing in for its own media. */
function inRoom(roomId: string) {
  const session = callSession();
  session.roomId = roomId;
  patchSlice('link', { session });
  return session;
}

let unplug: (() => void)[];
beforeAll(() => {
  // jsdom has no pointer capture; the button's own capture is what the browser test covers.
  HTMLElement.prototype.setPointerCapture = vi.fn();
});
beforeEach(() => {
  resetStore();
  // The buttons where the calls subsystem places them, over its own slice; its overlays stay out.
  const { railEnd, barLeft, barLeftEnd } = calls.regions!;
  // Push-to-talk shows in the audio settings' mode.
  unplug = [registerSubsystem({ name: 'audio-buttons', slices: [voiceSlice], regions: { railEnd, barLeft, barLeftEnd } }), plugAudioSettings()];
});
afterEach(() => {
  cleanup();
  for (const step of unplug) step();
});

describe('the rail', () => {
  type Audio = Partial<FrameFixtureState> & { mic: [boolean, string, string]; sound: [boolean, string, string] };
  it.each<Audio>([
    { voiceRoomId: '', mic: [false, 'Включить микрофон', 'false'], sound: [false, 'Выключить звук', 'false'] },
    { voiceRoomId: 'r1', mic: [true, 'Включить микрофон', 'false'], sound: [true, 'Выключить звук', 'false'] },
    { voiceRoomId: 'r1', micOn: true, mic: [true, 'Выключить микрофон', 'true'], sound: [true, 'Выключить звук', 'false'] },
    { voiceRoomId: 'r1', micBusy: true, mic: [false, 'Включить микрофон', 'false'], sound: [true, 'Выключить звук', 'false'] },
    { voiceRoomId: 'r1', deafened: true, mic: [false, 'Включить микрофон', 'false'], sound: [true, 'Включить звук', 'true'] },
    { voiceRoomId: 'r1', currentCall: { state: 'ringing' }, mic: [false, 'Включить микрофон', 'false'], sound: [true, 'Выключить звук', 'false'] },
    { voiceRoomId: 'r1', currentCall: { state: 'active' }, mic: [true, 'Включить микрофон', 'false'], sound: [true, 'Выключить звук', 'false'] },
  ])('audio buttons for %j', ({ mic, sound, ...initial }) => {
    const { container } = render(<FrameHarness initial={initial} />);
    const [micButton, soundButton] = Array.from(container.querySelectorAll<HTMLButtonElement>('.rail-audio'));
    for (const [button, [enabled, label, pressed]] of [[micButton!, mic], [soundButton!, sound]] as const) {
      expect(button.disabled).toBe(!enabled);
      expect(button.getAttribute('aria-label')).toBe(label);
      expect(button.getAttribute('aria-pressed')).toBe(pressed);
      expect(button.classList.contains('is-muted')).toBe(button === micButton ? pressed === 'false' : pressed === 'true');
    }
  });

  it('starts the toggles without waiting', async () => {
    const { container } = render(<FrameHarness initial={{ voiceRoomId: 'r1' }} />);
    const session = inRoom('r1');
    act(() => {
      for (const button of Array.from(container.querySelectorAll<HTMLButtonElement>('.rail-audio'))) fireEvent.click(button);
    });
    expect(session.log).toEqual(['mic on', 'deafened true', 'stop mic']);
    await settle();
    expect(state().voice).toMatchObject({ micOn: false, micBusy: false, deafened: true });
  });
});

describe('the bottom bar', () => {
  interface Shown {
    voiceRoomId?: string;
    shownTextRoomId?: string;
    micOn?: boolean;
    micBusy?: boolean;
    deafened?: boolean;
  }

  function show({ voiceRoomId = '', shownTextRoomId = '', micOn = false, micBusy = false, deafened = false }: Shown) {
    patchSlice('account', { bootstrap: record });
    patchSlice('room', { voiceRoomId });
    patchSlice('voice', { micOn, micBusy, deafened });
    patchSlice('chat', { shownTextRoomId });
    render(<BottomControls />);
    const left = Array.from(document.querySelectorAll<HTMLButtonElement>('.left-controls > button'));
    return left.map((button) => ({
      enabled: !button.disabled,
      title: button.title,
      label: button.querySelector('span')?.textContent,
      icon: button.querySelector('svg')?.getAttribute('class')!.split(' ').find((name) => name !== 'lucide' && name.startsWith('lucide-')),
      className: button.className,
    }));
  }

  describe('microphone button', () => {
    it.each<[string, Shown, boolean, string, string, string]>([
      ['no voice room', {}, false, 'Включить микрофон', 'Микрофон выключен', 'lucide-mic-off'],
      ['joined voice room', { voiceRoomId: 'v1' }, true, 'Включить микрофон', 'Микрофон выключен', 'lucide-mic-off'],
      ['microphone on', { voiceRoomId: 'v1', micOn: true }, true, 'Выключить микрофон', 'Микрофон включён', 'lucide-mic'],
      ['a toggle runs', { voiceRoomId: 'v1', micBusy: true }, false, 'Включить микрофон', 'Микрофон выключен', 'lucide-mic-off'],
      ['deafened', { voiceRoomId: 'v1', deafened: true }, false, 'Включить микрофон', 'Микрофон выключен', 'lucide-mic-off'],
      ['joined room is a text room', { voiceRoomId: 't1' }, false, 'Включить микрофон', 'Микрофон выключен', 'lucide-mic-off'],
      ['a text room shown while joined', { voiceRoomId: 'v1', shownTextRoomId: 't1' }, true, 'Включить микрофон', 'Микрофон выключен', 'lucide-mic-off'],
    ])('%s', (_name, shown, enabled, title, label, icon) => {
      const [mic] = show(shown);
      expect(mic).toMatchObject({ enabled, title, label, icon });
      expect(mic!.className).toBe(shown.micOn ? 'control-button active' : 'control-button');
    });

    it('a click runs the microphone toggle', async () => {
      const session = inRoom('v1');
      show({ voiceRoomId: 'v1' });
      fireEvent.click(screen.getByTitle('Включить микрофон'));
      expect(session.log).toEqual(['mic on']);
      await settle();
      expect(screen.getByTitle('Выключить микрофон').className).toBe('control-button active');
    });
  });

  describe('sound button', () => {
    it.each<[string, Shown, string, string, string, string]>([
      ['no voice room', {}, 'Выключить звук', 'Звук включён', 'lucide-volume-2', 'control-button'],
      ['deafened', { deafened: true }, 'Включить звук', 'Звук выключен', 'lucide-volume-x', 'control-button muted-control'],
      ['deafened in a room', { voiceRoomId: 'v1', deafened: true }, 'Включить звук', 'Звук выключен', 'lucide-volume-x', 'control-button muted-control'],
    ])('%s: always enabled', (_name, shown, title, label, icon, className) => {
      const [, sound] = show(shown);
      expect(sound).toEqual({ enabled: true, title, label, icon, className });
      fireEvent.click(screen.getByTitle(title));
      expect(state().voice.deafened).toBe(!shown.deafened);
    });
  });

  describe('push-to-talk button', () => {
    const pushToTalk = vi.fn();
    beforeEach(() => {
      pushToTalk.mockClear();
      patchSlice('audio', { settings: { ...defaultAudioSettings(), mode: 'ptt' } });
      patchSlice('link', { session: standInSession({ pushToTalk }) });
    });

    it('comes after the microphone and sound buttons', () => {
      show({ voiceRoomId: 'v1' });
      expect(Array.from(document.querySelectorAll('.left-controls > *')).map((element) => element.textContent))
        .toEqual(['Микрофон выключен', 'Звук включён', 'Удерживать для разговора']);
    });

    it.each(['open', 'vad'])('is absent in the mode %s', (mode) => {
      patchSlice('audio', { settings: { ...defaultAudioSettings(), mode } });
      show({ voiceRoomId: 'v1', micOn: true });
      expect(document.querySelector('.ptt-button')).toBeNull();
    });

    it('is enabled only while the microphone is on; its text is not in a span', () => {
      show({ voiceRoomId: 'v1' });
      const button = document.querySelector<HTMLButtonElement>('.ptt-button')!;
      expect(button.disabled).toBe(true);
      expect(button.textContent).toBe('Удерживать для разговора');
      expect(button.querySelector('span')).toBeNull();
    });

    it.each([
      ['pointer up', (button: HTMLElement) => fireEvent.pointerUp(button, { pointerId: 1 })],
      ['pointer cancel', (button: HTMLElement) => fireEvent.pointerCancel(button, { pointerId: 1 })],
      ['lost capture', (button: HTMLElement) => fireEvent.lostPointerCapture(button, { pointerId: 1 })],
    ])('a press captures the pointer and talks; %s releases', (_name, end) => {
      show({ voiceRoomId: 'v1', micOn: true });
      const button = document.querySelector<HTMLButtonElement>('.ptt-button')!;
      act(() => { fireEvent.pointerDown(button, { pointerId: 1 }); });
      expect(button.setPointerCapture).toHaveBeenCalledWith(1);
      expect(state().voice.pttPressed).toBe(true);
      expect(button.className).toBe('control-button ptt-button active');
      expect(button.textContent).toBe('Говорите…');
      act(() => { fireEvent.pointerLeave(button, { pointerId: 1 }); fireEvent.pointerOut(button, { pointerId: 1 }); });
      expect(state().voice.pttPressed).toBe(true);
      act(() => { end(button); });
      expect(state().voice.pttPressed).toBe(false);
      expect(button.textContent).toBe('Удерживать для разговора');
      expect(pushToTalk.mock.calls).toEqual([[true], [false]]);
    });
  });
});

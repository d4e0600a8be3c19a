import { cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { registerSubsystem } from '../registry';
import { resetStore } from '../store';
import { BottomControls } from './BottomControls';

beforeEach(resetStore);
afterEach(cleanup);

describe('places of other owners', () => {
  it('microphone and sound first, then the share and push-to-talk buttons; the give-up button last on the right', () => {
    const button = (text: string) => () => <button type="button">{text}</button>;
    const unplugOwners = [
      // Registered as the page registers them: the share's owner comes after the voice's.
      registerSubsystem({ name: 'share', after: ['voice'], regions: { barLeft: button('share') } }),
      registerSubsystem({
        name: 'voice',
        regions: {
          barLeft: () => <><button type="button">mic</button><button type="button">sound</button></>,
          barLeftEnd: button('talk'),
          barRight: () => <><select><option>Выбрать друга</option></select><button type="button">Передать файл</button></>,
        },
      }),
      registerSubsystem({ name: 'control', regions: { barRight: button('give up') } }),
    ];
    render(<BottomControls />);
    for (const unplug of unplugOwners) unplug();
    const texts = (side: string) => Array.from(document.querySelectorAll(`.${side}-controls > *`)).map((element) => element.textContent);
    expect(texts('left')).toEqual(['mic', 'sound', 'share', 'talk']);
    expect(texts('right')).toEqual(['Выбрать друга', 'Передать файл', 'give up']);
  });
});

describe('marks', () => {
  it.each([
    [false, false, 'bottom-controls'],
    [true, false, 'bottom-controls with-push-to-talk'],
    [false, true, 'bottom-controls with-give-up'],
    [true, true, 'bottom-controls with-push-to-talk with-give-up'],
  ])('push-to-talk %s and give-up %s mark the bar "%s"', (pushToTalk, giveUp, marked) => {
    const unplug = registerSubsystem({
      name: 'bar-owners',
      entries: { calls: { pushToTalkShown: () => pushToTalk }, control: { giveUpShown: () => giveUp } },
    });
    render(<BottomControls />);
    unplug();
    expect(document.querySelector('.bottom-controls')!.className).toBe(marked);
  });
});

import { entries } from '../registry';
import { Region } from '../frame/Region';
import { useAppState } from '../store';

/**
 * The channel view's control bar: its owners' buttons in a left and a right group. It is marked
 * while the push-to-talk or the give-up button shows, so that the labels give way at the widths
 * where the wider row no longer fits.
 */
export function BottomControls() {
  const pushToTalk = useAppState((state) => entries().calls?.pushToTalkShown?.(state) ?? false);
  const giveUp = useAppState((state) => entries().control?.giveUpShown?.(state) ?? false);
  const marks = `${pushToTalk ? ' with-push-to-talk' : ''}${giveUp ? ' with-give-up' : ''}`;
  return (
    <div className={`bottom-controls${marks}`}>
      <div className="left-controls">
        <Region name="barLeft" />
        <Region name="barLeftEnd" />
      </div>
      <div className="right-controls">
        <Region name="barRight" />
      </div>
    </div>
  );
}

import { Region } from '../frame/Region';

/** The channel view's control bar: its owners' buttons in a left and a right group. */
export function BottomControls() {
  return (
    <div className="bottom-controls">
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

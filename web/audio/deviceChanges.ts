// "devicechange" as the page needs it. Chromium 102 on Linux raises it for a sound server's
// devices only when the page reads the list and finds it changed (only udev devices raise it
// of themselves), so while anyone listens the list is read every second.
export const DEVICE_READ_MS = 1_000;

let listeners = 0;
let timer: ReturnType<typeof setInterval> | undefined;

/** Calls `changed` at every change of the devices; answers the end of the listening. */
export function onDeviceChange(changed: () => void): () => void {
  const media = navigator.mediaDevices as MediaDevices | undefined;
  if (!media) return () => undefined;
  media.addEventListener('devicechange', changed);
  listeners += 1;
  timer ??= setInterval(() => void media.enumerateDevices().catch(() => undefined), DEVICE_READ_MS);
  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    media.removeEventListener('devicechange', changed);
    listeners -= 1;
    if (listeners > 0) return;
    clearInterval(timer);
    timer = undefined;
  };
}

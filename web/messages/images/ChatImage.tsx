// One chat picture: fetched with the session token while its 3 days last, then unavailable.
// Every run starts cleared, so a new token or creation time tries again after a failure.
import { useCallback, useEffect, useState } from 'react';
import { pathId } from '../../core/api';
import { ImageViewer } from './ImageViewer';
import { MAX_JPEG_SCANS, jpegScanCount } from './jpegScans';

export const PICTURE_LIFE_MS = 259_200_000;
/** The longest delay a browser timer keeps; a later expiry is reached in several steps. */
const MAX_TIMER_MS = 2_147_483_647;
export const UNAVAILABLE_TEXT = 'Изображение недоступно · хранение 3 дня';

export interface ChatImageProps {
  /** The message's `image_id`. */
  id: string;
  base: string;
  token: string;
  /** The message's `created_at`; the picture lives 3 days from it. */
  created: string;
}

/** What one run found; a run's outcome counts only while that run is the current one. */
interface Outcome {
  run: string;
  url: string;
  unavailable: boolean;
}

const CLEARED: Outcome = { run: '', url: '', unavailable: false };

export function ChatImage({ id, base, token, created }: ChatImageProps) {
  const run = `${base}\n${id}\n${token}\n${created}`;
  const [outcome, setOutcome] = useState<Outcome>(CLEARED);
  // The run whose picture the viewer shows; any other value is a closed viewer.
  const [viewerRun, setViewerRun] = useState('');
  const closeViewer = useCallback(() => setViewerRun(''), []);
  // A picture already past its life when first drawn shows as unavailable from that drawing on.
  const [drawnAt] = useState(() => Date.now());

  useEffect(() => {
    let current = true;
    let objectUrl = '';
    let timer: ReturnType<typeof setTimeout> | undefined;
    const controller = new AbortController();
    // An unreadable time gives NaN, which counts as expired.
    const expiry = Date.parse(created) + PICTURE_LIFE_MS;
    const arm = () => {
      const left = expiry - Date.now();
      if (left > 0) {
        timer = setTimeout(arm, Math.min(left, MAX_TIMER_MS));
        return;
      }
      // A request still under way must not bring the picture back.
      current = false;
      controller.abort();
      setOutcome({ run, url: '', unavailable: true });
      setViewerRun('');
      if (objectUrl !== '') URL.revokeObjectURL(objectUrl);
      objectUrl = '';
    };
    if (!(expiry > Date.now())) {
      // Past its 3 days: marked at once, never requested.
      timer = setTimeout(arm, 0);
      return () => clearTimeout(timer);
    }
    arm();
    void (async () => {
      try {
        const response = await fetch(`${base}/api/chat-images/${pathId(id)}`, {
          headers: { Authorization: `Bearer ${token}` }, cache: 'no-store', signal: controller.signal,
        });
        if (!response.ok) throw new Error(`HTTP ${response.status}`);
        const blob = await response.blob();
        // The server is not trusted with what the page decodes.
        if (jpegScanCount(new Uint8Array(await blob.arrayBuffer())) > MAX_JPEG_SCANS) throw new Error('too many scans');
        if (!current) return;
        objectUrl = URL.createObjectURL(blob);
        setOutcome({ run, url: objectUrl, unavailable: false });
      } catch {
        if (current) setOutcome({ run, url: '', unavailable: true });
      }
    })();
    return () => {
      current = false;
      controller.abort();
      clearTimeout(timer);
      if (objectUrl !== '') URL.revokeObjectURL(objectUrl);
    };
  }, [run, id, base, token, created]);

  const { url, unavailable } = outcome.run === run ? outcome : CLEARED;
  if (unavailable || (url === '' && !(Date.parse(created) + PICTURE_LIFE_MS > drawnAt))) return <small className="image-expired">{UNAVAILABLE_TEXT}</small>;
  if (url === '') return <small>Загрузка изображения…</small>;
  return (
    <>
      <button type="button" className="chat-image" title="Открыть изображение на всё окно" onClick={() => setViewerRun(run)}>
        <img src={url} alt="Изображение в чате" />
        <small>Открыть · хранится 3 дня</small>
      </button>
      {viewerRun === run ? <ImageViewer src={url} onClose={closeViewer} /> : null}
    </>
  );
}

import { useEffect, useRef, useState, type CSSProperties, type RefObject, type VideoHTMLAttributes } from 'react';
import { EyeOff, Maximize, Minimize, RotateCw, X } from 'lucide-react';
import { Name } from '../core/Name';
import { useAppState } from '../core/store';
import { holdFullscreen } from './fullscreen';

export interface ScreenViewerProps {
  stream: MediaStream | null;
  label: string;
  /** Android: the rotate button, the turned layout, the Android fullscreen command and hint. */
  mobile: boolean;
  /** Shows the stop-watching button when given. */
  onStop?: () => void;
  videoRef?: RefObject<HTMLVideoElement | null>;
  /** Put on the video before the viewer's own attributes; its class follows "stream-video". */
  videoProps?: VideoHTMLAttributes<HTMLVideoElement>;
}

/** Centred and turned; at 90 and 270 degrees width and height swap so the picture fills the stage. */
function turnedLayout(rotation: number, stage: { width: number; height: number }): CSSProperties {
  const sideways = rotation % 180 !== 0;
  return {
    position: 'absolute', left: '50%', top: '50%', transform: `translate(-50%, -50%) rotate(${rotation}deg)`,
    maxWidth: 'none', maxHeight: 'none',
    width: sideways ? `${stage.height}px` : '100%', height: sideways ? `${stage.width}px` : '100%',
  };
}

/** One shared screen, whole and never cropped, with its toolbar and a page-wide fullscreen view. */
export function ScreenViewer({ stream, label, mobile, onStop, videoRef, videoProps }: ScreenViewerProps) {
  const ownVideo = useRef<HTMLVideoElement>(null);
  const video = videoRef ?? ownVideo;
  const stageRef = useRef<HTMLDivElement>(null);
  const [fullscreen, setFullscreen] = useState(false);
  const [rotation, setRotation] = useState(0);
  const [stage, setStage] = useState({ width: 0, height: 0 });
  const shell = useAppState((state) => state.host.shell);

  useEffect(() => {
    if (video.current) video.current.srcObject = stream;
  }, [stream, fullscreen, video]);

  useEffect(() => {
    const element = stageRef.current;
    if (!element) return undefined;
    const observer = new ResizeObserver(([entry]) => {
      if (entry) setStage({ width: entry.contentRect.width, height: entry.contentRect.height });
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useEffect(() => (fullscreen ? holdFullscreen(mobile, shell, () => setFullscreen(false)) : undefined), [fullscreen, mobile, shell]);

  const extraClass = videoProps?.className;
  return (
    <div className={fullscreen ? 'screen-viewer fullscreen-viewer' : 'screen-viewer'}>
      <div className="viewer-toolbar">
        <Name text={label} />
        {mobile && (
          <button type="button" title="Повернуть изображение" onClick={() => setRotation((rotation + 90) % 360)}>
            <RotateCw size={20} />
          </button>
        )}
        <button type="button" title={fullscreen ? 'Свернуть трансляцию' : 'На весь экран'} onClick={() => setFullscreen(!fullscreen)}>
          {fullscreen ? <Minimize size={20} /> : <Maximize size={20} />}
        </button>
        {onStop && (
          <button type="button" title="Прекратить просмотр" onClick={onStop}>
            <EyeOff size={20} />
          </button>
        )}
        {fullscreen && (
          <button type="button" title="Закрыть полноэкранный просмотр" onClick={() => setFullscreen(false)}>
            <X size={22} />
          </button>
        )}
      </div>
      <div className="video-stage" ref={stageRef}>
        <video
          {...videoProps}
          ref={video}
          className={extraClass ? `stream-video ${extraClass}` : 'stream-video'}
          style={mobile ? turnedLayout(rotation, stage) : undefined}
          autoPlay
          playsInline
          muted
        />
      </div>
      <small className="viewer-hint">
        {!fullscreen ? 'Видео подстраивается под экран без обрезки' : mobile ? 'Назад или ✕ — свернуть' : 'Esc или ✕ — свернуть'}
      </small>
    </div>
  );
}

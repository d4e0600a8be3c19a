// The direct panel's call block: the members' tiles, then its body (name, status, the seven
// controls, and the hint with the push-to-talk button). It keeps no state: every render follows
// the panel's props.
import { Headphones, Mic, MicOff, Monitor, PhoneOff, VolumeX } from 'lucide-react';
import { viewStart } from '../core/dialog/focusLanding';
import type { DirectPanelProps } from './DirectPanel';
import type { User } from '../core/protocol';
import type { LocalCallState } from '../calls';
import { Avatar, DeviceBadge } from '../communities/people';
import { callHint, callMembers, callStatusLine, isGroupCall, isLinkUp, volumePercent } from './callBlockModel';

export interface CallBlockProps extends DirectPanelProps {
  call: LocalCallState;
}

interface GlyphButtonProps {
  name: string;
  glyph: string;
  className?: string | undefined;
  disabled: boolean;
  onClick: () => void;
}

/** A control drawn as a character: its name, not the character, is what it announces. */
function GlyphButton({ name, glyph, className, disabled, onClick }: GlyphButtonProps) {
  return (
    <button type="button" className={className} title={name} aria-label={name} disabled={disabled} onClick={onClick}>
      <span aria-hidden="true">{glyph}</span>
    </button>
  );
}

export function CallBlock(props: CallBlockProps) {
  const { call, me, user, participants } = props;
  const linkUp = isLinkUp(props.networkStatus);
  const active = call.state === 'active';
  const group = isGroupCall(call);
  const members = callMembers(call, me, user);
  const deviceOf = (member: User) => participants.find((peer) => peer.id === member.id)?.device;
  const pictureOf = (member: User) => participants.find((peer) => peer.id === member.id)
    ?? (props.contact?.id === member.id ? props.contact : member);
  const badge = (member: User) => (member.id === me.id ? <DeviceBadge self /> : <DeviceBadge device={deviceOf(member)} />);

  return (
    <div className={`direct-call ${call.state}`}>
      <div className="call-avatars">
        {members.map((member) => {
          const self = member.id === me.id;
          const percent = volumePercent(props.peerVolume(member.id));
          return (
            <div className={self ? 'call-member' : 'call-member peer-member'} key={member.id}>
              <Avatar user={self ? me : pictureOf(member)} className={self ? 'call-avatar self' : 'call-avatar peer'} />
              <span>
                {member.username}
                {' '}
                {self && <small>(вы)</small>}
                {badge(member)}
              </span>
              {!self && (
                <label className="peer-volume">
                  {`Громкость · ${percent}%`}
                  <input
                    type="range" min="0" max="100" value={percent} aria-label={`Громкость ${member.username}`}
                    onChange={(event) => props.setPeerVolume(member.id, Number(event.target.value) / 100)}
                  />
                </label>
              )}
            </div>
          );
        })}
      </div>
      {group && (
        <div className="group-call-members">
          {members.map((member) => <span key={member.id}>{member.username}{' '}{badge(member)}</span>)}
        </div>
      )}
      <div className="call-body">
        <h2>{group ? 'Групповой звонок' : user.username}</h2>
        <p role="status">{callStatusLine(call, linkUp, props.connected)}</p>
        <div className="call-controls" {...viewStart}>
          <button
            type="button" className={props.mic ? undefined : 'muted'} title={props.mic ? 'Выключить микрофон' : 'Включить микрофон'}
            disabled={props.busy || props.deafened || !linkUp || !active} onClick={props.onMic}
          >
            {props.mic ? <Mic /> : <MicOff />}
          </button>
          <button type="button" title={props.deafened ? 'Включить звук' : 'Выключить звук'} onClick={props.onDeafen}>
            {props.deafened ? <VolumeX /> : <Headphones />}
          </button>
          <button type="button" title={props.sharing ? 'Остановить показ' : 'Показать экран'} disabled={!linkUp || !active} onClick={props.onShare}>
            <Monitor />
          </button>
          <GlyphButton
            className={props.controlling ? 'active-control' : undefined}
            name={props.controlling ? 'Прекратить управление' : 'Запросить удалённое управление'}
            disabled={!props.connected || !props.canHelp} onClick={props.onHelp} glyph="⌘"
          />
          <GlyphButton name="Передать файл" disabled={!linkUp || !props.connected} onClick={props.onFile} glyph="↥" />
          <GlyphButton name="Добавить участников" disabled={!active} onClick={props.onAdd} glyph="+" />
          <button type="button" className="hangup" title={call.state === 'ringing' ? 'Отменить вызов' : 'Завершить звонок'} onClick={props.onEnd}>
            <PhoneOff />
          </button>
        </div>
        <div className="call-hint">
          <small>{callHint(call, props.mic, props.mode)}</small>
          {props.mode === 'ptt' && active && (
            <button
              type="button" className="ptt-button" disabled={!props.mic}
              onPointerDown={(event) => {
                event.currentTarget.setPointerCapture?.(event.pointerId);
                props.onPTT(true);
              }}
              onPointerUp={() => props.onPTT(false)}
              onPointerCancel={() => props.onPTT(false)}
              onLostPointerCapture={() => props.onPTT(false)}
            >
              {props.ptt ? 'Говорите…' : 'Удерживать для разговора'}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

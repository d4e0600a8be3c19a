// Below the picker: the workspace's channels; below the sidebar's lists: who is in the joined
// voice room.
import { useRef } from 'react';
import { Hash, Volume2 } from 'lucide-react';
import { menuAnchor } from '../core/contextMenu';
import { Name } from '../core/Name';
import { selectChannel } from '../core/navigation';
import type { Bootstrap, Room } from '../core/protocol';
import { roomWorkspace } from '../core/protocol';
import { entries } from '../core/registry';
import { patchSlice, useAppState } from '../core/store';
import { Avatar } from './people/Avatar';
import { channelMenuItems } from './channelMenu';
import { openContactMenu } from './contactMenu';
import { DeviceBadge } from './people/DeviceBadge';
import { useRowsInView } from './rowsInView';

function ChannelRow({ room, data, joined }: { room: Room; data: Bootstrap; joined: boolean }) {
  return (
    <button
      type="button"
      className={joined ? 'channel selected' : 'channel'}
      onClick={() => selectChannel(room)}
      onContextMenu={(event) => {
        const anchor = menuAnchor(event);
        if (!anchor) return;
        const { x, y } = anchor;
        patchSlice('ui', { contextMenu: { x, y, title: room.name, items: channelMenuItems(room, data.communities, x, y) } });
      }}
    >
      {room.kind === 'text' ? <Hash size={18} /> : <Volume2 size={18} />}
      <Name text={room.name} />
      {joined && <span className="tiny-dot" />}
    </button>
  );
}

function emptyPeersText(voiceRoomId: string, textRoom: Room | undefined): string {
  if (voiceRoomId === '') return 'Выберите канал, чтобы подключиться.';
  return textRoom?.call_id ? 'Ожидаем подключения друга…' : 'Пригласите друга в канал.';
}

export function WorkspaceSidebar() {
  const data = useAppState((state) => state.account.bootstrap);
  const workspace = useAppState((state) => state.account.workspace);
  const voiceRoomId = useAppState((state) => state.room.voiceRoomId);
  const rowsRef = useRef<HTMLDivElement>(null);
  useRowsInView(rowsRef, `${workspace}:${voiceRoomId}`);
  if (!data) return null;
  const rooms = workspace === '' ? [] : data.rooms.filter((room) => roomWorkspace(room) === workspace);
  return (
    <>
      <div className="section-label">КАНАЛЫ</div>
      <div ref={rowsRef}>
        {rooms.map((room) => <ChannelRow key={room.id} room={room} data={data} joined={room.id === voiceRoomId} />)}
      </div>
    </>
  );
}

/** The joined voice room's members, in their own scrolling box: the channel lists give way first. */
export function VoiceMembers() {
  const data = useAppState((state) => state.account.bootstrap);
  const voiceRoomId = useAppState((state) => state.room.voiceRoomId);
  const peers = useAppState((state) => state.room.roomPeers);
  const selectedPeer = useAppState((state) => state.files.selectedPeer);
  const shownTextRoomId = useAppState((state) => state.chat.shownTextRoomId);
  if (!data) return null;
  const textRoom = data.rooms.find((room) => room.id === shownTextRoomId);
  const joined = voiceRoomId !== '';
  return (
    <div className="voice-members">
      <div className="section-label">{`УЧАСТНИКИ · ${joined ? peers.length + 1 : 0}`}</div>
      {joined && (
        <div className="participant self">
          <Avatar user={data.user} className="avatar" />
          <Name text={data.user.username} /> <small>(вы)</small>
          <DeviceBadge self />
        </div>
      )}
      {peers.map((peer) => (
        <button
          key={peer.id}
          type="button"
          className={peer.id === selectedPeer ? 'participant picked' : 'participant'}
          onClick={() => entries().files?.selectPeer?.(peer.id)}
          onContextMenu={(event) => openContactMenu(event, peer)}
        >
          <Avatar user={peer} className="avatar purple" />
          <Name text={peer.username} />
          <DeviceBadge device={peer.device} />
        </button>
      ))}
      {peers.length === 0 && <p className="muted-pad">{emptyPeersText(voiceRoomId, textRoom)}</p>}
    </div>
  );
}

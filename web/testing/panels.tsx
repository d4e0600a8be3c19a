import { useEffect, type ComponentType } from 'react';
import {
  FileUp, PhoneOff,
  Volume2,
} from 'lucide-react';
import { BottomControls } from '../core/bottomBar/BottomControls';
import { isOverlay, type RegionName, type Subsystem } from '../core/registry';
import { audio } from '../audio';
import { communities } from '../communities';
import { desktopSubsystem } from '../desktop';
import { controlSubsystem, screenSubsystem } from '../screen';
import { messages } from '../messages';
import { DirectPanelRegion } from '../messages/DirectPanelRegion';
import { appStore, patchSlice } from '../core/store';
import { answer } from './panelServer';
import { SettingsPage } from '../core/settings/SettingsPage';
import type { FrameRegions } from './frame';

/** A subsystem's own component for a frame region, a place's or an overlay's. */
function realRegion(subsystem: Subsystem, name: RegionName): ComponentType {
  const fill = subsystem.regions?.[name];
  if (!fill) throw new Error(`${subsystem.name} draws no ${name}`);
  return isOverlay(fill) ? fill.component : fill;
}

const WorkspaceNav = realRegion(communities, 'workspaceNav');
const WorkspaceSidebar = realRegion(communities, 'workspaceSidebar');
const ControlBanner = realRegion(controlSubsystem, 'screenRegions');
const ScreenRegions = realRegion(screenSubsystem, 'screenRegions');
const SelfPreview = realRegion(screenSubsystem, 'selfPreview');
const ChannelChat = realRegion(messages, 'channelChat');
const FriendsHome = realRegion(communities, 'friendsHome');
const ContactsSidebar = realRegion(communities, 'homeSidebar');

/* The panel screens of the fixture page: each fills the regions it needs with the real
   components of their subsystems, over the store's fixture state, the arrangements below and the
   page's stand-in server. Only the voice-connection bar and the update notice are still drawn
   here. */

const LONG = 'Оченьдлинноеслово'.repeat(8);

/** The chat screen: three messages of the shown room, the last with a picture. */
function ChatArrangement() {
  useEffect(() => {
    const room = appStore.getState().chat.shownTextRoomId;
    const now = new Date().toISOString();
    const message = (id: string, user: [string, string], body: string, extra = {}) => ({
      id, room_id: room, user_id: user[0], username: user[1], body, created_at: now, ...extra,
    });
    patchSlice('chat', {
      shownMessages: [
        message('m1', ['u2', 'bob'], 'Привет!\nВторая строка сообщения.'),
        message('m2', ['u3', 'eve'], LONG),
        message('m3', ['u2', 'bob'], 'Снимок экрана:', { image_id: 'p1' }),
      ],
    });
  }, []);
  return null;
}

answer(/\/pins$/, () => ({ pins: [], ownCount: 0 }));
answer(/^\/api\/chat-images\//, () => fetch('/vanel.svg'));

function ConnectionBar() {
  return (
    <div className="active-connection">
      <div>
        <b><Volume2 size={14} />Голосовая связь</b>
        <small>голос / лес — подключено к комнате с очень длинным названием</small>
        <small className="connection-ping">Пинг: сервер 25 мс, bob 40 мс, eve 61 мс</small>
      </div>
      <button type="button" title="Отключиться"><PhoneOff size={16} /></button>
    </div>
  );
}

/** The screen screens: a peer controls this computer, the own screen is shared, eve offers hers. */
function ScreenArrangement() {
  useEffect(() => {
    patchSlice('control', { grantedControl: { peer: 'u2', session: 'grant' } });
    patchSlice('screen', { sharing: true });
    patchSlice('screen', { ownPreview: new MediaStream(), screenAvailable: new Map([['u3', true]]) });
  }, []);
  return null;
}

/** The community settings screen: vera owns «лес»; bob holds its one extra role. */
function CommunityArrangement() {
  useEffect(() => {
    patchSlice('account', (account) => ({
      bootstrap: account.bootstrap && {
        ...account.bootstrap,
        communities: account.bootstrap.communities.map((community) => (community.id === 'c1' ? { ...community, role: 'owner' } : community)),
      },
    }));
  }, []);
  return null;
}

const moderator = {
  id: 'r1', name: 'Модератор', color: '#398d7d', manage_channels: true, invite_members: false, kick_members: true,
  rename_server: false, manage_messages: true,
};
answer(/^\/api\/communities\/[^/]+\/members$/, () => ({
  members: [
    { id: 'u1', username: 'vera', role: 'owner' },
    { id: 'u2', username: 'bob', role: 'member', role_id: 'r1', role_name: moderator.name, role_color: moderator.color },
  ],
}));
answer(/^\/api\/communities\/[^/]+\/roles$/, () => ({ roles: [moderator] }));

/**
 * The real settings sections, chat pictures and screen-panel check, the bar's buttons of the screen
 * and of remote control, and the slices of the subsystems whose real panels the screens draw.
 */
export const panelMounts: Subsystem = {
  name: 'panel-fixtures',
  mounts: {
    avatarSettings: communities.mounts!.avatarSettings!, audioSettings: audio.mounts!.audioSettings!,
    updateSettings: desktopSubsystem.mounts!.updateSettings!, hotkeySettings: desktopSubsystem.mounts!.hotkeySettings!,
  },
  regions: { shareButton: realRegion(screenSubsystem, 'shareButton'), giveUpButton: realRegion(controlSubsystem, 'giveUpButton') },
  entries: { pictures: messages.entries!.pictures!, screen: { screenPanelShown: screenSubsystem.entries!.screen!.screenPanelShown! } },
  slices: [
    ...communities.slices!, ...messages.slices!, ...controlSubsystem.slices!, ...screenSubsystem.slices!, ...desktopSubsystem.slices!,
  ],
};

/** The regions of one fixture screen. */
export function panelRegions(screens: ReadonlySet<string>): FrameRegions {
  const regions: FrameRegions = {};
  if (screens.has('chat')) {
    regions.channelChat = <><ChatArrangement /><ChannelChat /></>;
    regions.bottomControls = <BottomControls />;
    regions.transferProgress = <div className="transfer-progress"><FileUp size={14} />Передача файла bob: 40%</div>;
  }
  if (screens.has('voice')) regions.workspaceSidebar = <WorkspaceSidebar />;
  if (screens.has('voice')) regions.workspaceNav = <WorkspaceNav />;
  // The settings open on the section the fixture state's request names.
  if (screens.has('community')) regions.workspaceNav = <><CommunityArrangement /><WorkspaceNav /></>;
  if (screens.has('connection')) regions.activeConnection = <ConnectionBar />;
  if (screens.has('friends')) {
    regions.friendsHome = <FriendsHome />;
    regions.homeSidebar = <ContactsSidebar />;
  }
  if (screens.has('direct')) regions.directPanel = <DirectPanelRegion />;
  if (screens.has('screen') || screens.has('fullscreen')) {
    regions.screenRegions = <><ScreenArrangement /><ControlBanner /><ScreenRegions /></>;
    regions.selfPreview = <SelfPreview />;
  }
  if (screens.has('settings')) {
    regions.settingsPage = <SettingsPage />;
    regions.updateNotice = (
      <div className="update-notice"><b>Доступна версия 0.2.9</b><p>Обновление загружено.</p><button type="button">Открыть обновления</button><button type="button">Позже</button></div>
    );
  }
  return regions;
}


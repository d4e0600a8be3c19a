import { useEffect, type ComponentType } from 'react';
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
import { ActiveConnection } from '../calls/ActiveConnection';
import { SendFileDialog } from '../calls/files/SendFileDialog';
import { TransferProgress } from '../calls/files/TransferProgress';
import { UpdateNotice } from '../desktop/UpdateNotice';
import { setUpdateState } from '../desktop/updateState';
import { ShareDialog } from '../screen/ShareDialog';
import { voiceButtons, type FrameRegions } from './frame';

/** A subsystem's own component for a frame region, a place's or an overlay's. */
function realRegion(subsystem: Subsystem, name: RegionName): ComponentType {
  const fill = subsystem.regions?.[name];
  if (!fill) throw new Error(`${subsystem.name} draws no ${name}`);
  return isOverlay(fill) ? fill.component : fill;
}

const WorkspaceNav = realRegion(communities, 'sidebarTop');
const WorkspaceSidebar = realRegion(communities, 'sidebarWorkspace');
const VoiceMembers = realRegion(communities, 'sidebarWorkspaceEnd');
const ControlBanner = realRegion(controlSubsystem, 'mainTop');
const ScreenRegions = realRegion(screenSubsystem, 'mainTop');
const SelfPreview = realRegion(screenSubsystem, 'selfPreview');
const ChannelChat = realRegion(messages, 'channelView');
const FriendsHome = realRegion(communities, 'friendsView');
const ContactsSidebar = realRegion(communities, 'sidebarHome');
const OwnPresencePicker = realRegion(communities, 'sidebarBottom');

/* The panel screens of the fixture page: each fills the regions it needs with the real
   components of their subsystems, over the store's fixture state, the arrangements below and the
   page's stand-in server. */

const LONG = 'Оченьдлинноеслово'.repeat(8);

/** The chat screen: three messages of the shown room, the last with a picture. */
function ChatArrangement() {
  useEffect(() => {
    const room = appStore.getState().chat.shownTextRoomId;
    const now = new Date().toISOString();
    const message = (id: string, user: [string, string], body: string, extra = {}) => ({
      id, room_id: room, user_id: user[0], username: user[1], body, created_at: now, ...extra,
    });
    patchSlice('messages', {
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
// The direct conversation with bob: four messages on the server.
answer(/^\/api\/direct\/[^/]+$/, () => ({ id: 'dm-bob' }));
answer(/^\/api\/direct\/dm-bob\/messages$/, () => ({
  messages: ['Привет!', 'Видишь мой экран?', 'Да, всё видно.', 'Тогда начнём.'].map((body, at) => ({
    id: `d${at}`, user_id: at % 2 === 0 ? 'u2' : 'u1', username: at % 2 === 0 ? 'bob' : 'vera', body, created_at: new Date(Date.UTC(2024, 4, 1, 12, at)).toISOString(),
  })),
}));
answer(/^\/api\/chat-images\//, () => fetch('/vanel.svg'));

/** The connection bar's round trips, as the session reports them. */
function ConnectionArrangement() {
  useEffect(() => {
    patchSlice('link', { latency: { server: 25, peers: { u2: 40, u3: 61 } } });
  }, []);
  return null;
}

/** The transfer line of a file on its way. */
function TransferArrangement() {
  useEffect(() => {
    patchSlice('files', {
      transferLines: [{ key: 's1', direction: 'out', peerId: 'u2', id: 't1', peer: 'bob', name: 'отчёт-квартал.pdf', state: '40%', end: null }],
    });
  }, []);
  return null;
}

/** The send-file dialog over a file of 3.3 MiB, its recipient bob. */
function SendFileArrangement() {
  useEffect(() => {
    patchSlice('files', { fileToSend: new File([new Uint8Array(3_460_000)], 'отчёт-квартал.pdf'), fileRecipient: 'u2' });
  }, []);
  return null;
}

/** The new-version notice of an update downloaded and ready. */
function UpdateArrangement() {
  useEffect(() => {
    setUpdateState({ phase: 'ready', message: '', version: '0.2.9' });
  }, []);
  return null;
}

/** The banners above the body: a peer controls this computer, the own screen is shared, eve offers hers. */
type Banner = 'control-banner' | 'share-banner' | 'invitation';
const BANNERS: Banner[] = ['control-banner', 'share-banner', 'invitation'];

function ScreenArrangement({ banners }: { banners: Banner[] }) {
  useEffect(() => {
    if (banners.includes('control-banner')) patchSlice('control', { grantedControl: { peer: 'u2', session: 'grant' } });
    if (banners.includes('share-banner')) patchSlice('screen', { sharing: true, ownPreview: new MediaStream() });
    if (banners.includes('invitation')) patchSlice('screen', { screenAvailable: new Map([['u3', true]]) });
  }, [banners]);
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

const settingsSections = [communities, audio, desktopSubsystem].map((owner) => realRegion(owner, 'settingsTop'));

/** The owners' sections of the settings page, in the page's order of registration. */
function SettingsSections() {
  return <>{settingsSections.map((Section, index) => <Section key={index} />)}</>;
}

/**
 * The real settings sections and rows and screen-panel check, the bar's buttons of the screen
 * and of remote control, and the slices of the subsystems whose real panels the screens draw.
 */
export const panelOwners: Subsystem = {
  name: 'panel-fixtures',
  // In the bar after the calls subsystem's buttons, as on the page.
  after: [voiceButtons.name],
  regions: {
    barLeft: realRegion(screenSubsystem, 'barLeft'), barRight: realRegion(controlSubsystem, 'barRight'),
    settingsTop: SettingsSections, settingsBottom: realRegion(controlSubsystem, 'settingsBottom'),
  },
  entries: {
    screen: { screenPanelShown: screenSubsystem.entries!.screen!.screenPanelShown! },
    control: { giveUpShown: controlSubsystem.entries!.control!.giveUpShown! },
  },
  slices: [
    ...communities.slices!, ...messages.slices!, ...controlSubsystem.slices!, ...screenSubsystem.slices!, ...desktopSubsystem.slices!,
  ],
};

/** The regions of one fixture screen. */
export function panelRegions(screens: ReadonlySet<string>): FrameRegions {
  const regions: FrameRegions = {};
  if (screens.has('chat')) {
    regions.channelView = <><ChatArrangement /><ChannelChat /></>;
    regions.channelFooter = <><TransferArrangement /><TransferProgress /></>;
  }
  if (screens.has('chat') || screens.has('controls')) regions.channelBar = <BottomControls />;
  if (screens.has('voice')) regions.sidebarWorkspace = <WorkspaceSidebar />;
  if (screens.has('voice')) regions.sidebarWorkspaceEnd = <VoiceMembers />;
  if (screens.has('voice')) regions.sidebarTop = <WorkspaceNav />;
  if (screens.has('voice')) regions.sidebarBottom = <OwnPresencePicker />;
  // The settings open on the section the fixture state's request names.
  if (screens.has('community')) regions.sidebarTop = <><CommunityArrangement /><WorkspaceNav /></>;
  if (screens.has('connection')) regions.activeConnection = <><ConnectionArrangement /><ActiveConnection /></>;
  if (screens.has('friends')) {
    regions.friendsView = <FriendsHome />;
    regions.sidebarHome = <ContactsSidebar />;
  }
  if (screens.has('direct')) regions.directView = <DirectPanelRegion />;
  // "screen" (and "fullscreen") show every banner; each banner's name shows that one alone.
  const banners = screens.has('screen') || screens.has('fullscreen') ? BANNERS : BANNERS.filter((banner) => screens.has(banner));
  if (banners.length > 0 || screens.has('screen-panel')) {
    regions.mainTop = <><ScreenArrangement banners={banners} /><ControlBanner /><ScreenRegions /></>;
    regions.selfPreview = <SelfPreview />;
  }
  if (screens.has('settings')) regions.settingsView = <SettingsPage />;
  if (screens.has('update')) regions.updateNotice = <><UpdateArrangement /><UpdateNotice /></>;
  if (screens.has('share-dialog')) regions.shareDialog = <ShareDialog />;
  if (screens.has('send-file')) regions.sendFileDialog = <><SendFileArrangement /><SendFileDialog /></>;
  return regions;
}


// The screen subsystem's components, a chunk of their own: loaded with the first voice room or
// the first share dialog.
export { ScreenRegions } from './ScreenRegions';
export { SelfPreview } from './SelfPreview';
export { ShareDialog } from './ShareDialog';

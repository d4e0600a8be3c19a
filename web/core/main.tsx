import { createRoot } from 'react-dom/client';
import { App } from './App';
import { coreSubsystem } from './coreSubsystem';
import { registerSubsystem } from './registry';
import { communities } from '../communities';
import { desktopSubsystem } from '../desktop';
import './styles/index.css';

registerSubsystem(coreSubsystem);
registerSubsystem(communities);
registerSubsystem(desktopSubsystem);

createRoot(document.getElementById('root')!).render(<App />);

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles.css';

function Root() {
  return <main className="boot">Quorvane</main>;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);

// @ts-check
// Writes the screenshot of the chat picture viewer into docs/, from the chat pictures' test
// page with the real sheet: node tests/browser/chat-images-screenshots.mjs
import { join } from 'node:path';
import { launchBrowser, repoRoot } from './harness.mjs';
import { startChatImagesPage } from './chat-images-page.mjs';
import { communityWithRoom } from './chat-images-people.mjs';

const site = await startChatImagesPage();
const browser = await launchBrowser();
try {
  const { member, roomId } = await communityWithRoom(site.server);
  const tab = await (await browser.newContext({ viewport: { width: 1150, height: 760 } })).newPage();
  await tab.goto(site.url);
  await tab.waitForFunction(() => window.chatImages !== undefined);
  await tab.evaluate(async ({ user, token, roomId }) => {
    window.chatImages.show(user, token, roomId);
    const canvas = document.createElement('canvas');
    canvas.width = 1600;
    canvas.height = 1000;
    const context = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
    const sky = context.createLinearGradient(0, 0, 0, 1000);
    sky.addColorStop(0, '#2b5876');
    sky.addColorStop(1, '#f4a261');
    context.fillStyle = sky;
    context.fillRect(0, 0, 1600, 1000);
    context.fillStyle = '#ffd166';
    context.beginPath();
    context.arc(1150, 380, 130, 0, Math.PI * 2);
    context.fill();
    context.fillStyle = '#264653';
    context.beginPath();
    context.moveTo(0, 1000);
    context.lineTo(420, 520);
    context.lineTo(760, 820);
    context.lineTo(1080, 600);
    context.lineTo(1600, 1000);
    context.fill();
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    const message = await window.chatImages.send(token, `room:${roomId}`, new File([blob], 'sunset.png', { type: 'image/png' }));
    window.chatImages.list([message]);
  }, { ...member, roomId });
  await tab.locator('button.chat-image').click();
  await tab.locator('.chat-image-viewer img').waitFor();
  await tab.waitForFunction(() => /** @type {HTMLImageElement} */ (document.querySelector('.chat-image-viewer img')).complete);
  await tab.screenshot({ path: join(repoRoot, 'docs', 'chat-picture-viewer.png') });
} finally {
  await browser.close();
  await site.close();
}

import type { PreparedPhoto } from '@/bridge/storiesClient';

// A picked file made ready to post: turned upright, checked for size, scaled
// so its longer side is at most 1600 pixels on a white background, and
// encoded as WebP (JPEG where the engine cannot write WebP) at quality 0.85.
// Done in the page, where the engine already decodes every image format.

export const NOT_A_PHOTO = 'Choose a photo.';
export const UNSUPPORTED = "This photo format isn't supported. Try a JPG or a screenshot.";
export const TOO_SMALL = 'That photo is too small.';
export const NOT_PREPARED = 'Could not prepare that photo. Try another one.';

export const MIN_SIDE = 200;
export const MAX_SIDE = 1600;
const QUALITY = 0.85;

/** A failure with the text the composer shows. */
export class PhotoError extends Error {
  override name = 'PhotoError';
}

interface Decoded {
  source: CanvasImageSource;
  width: number;
  height: number;
  release: () => void;
}

async function decodeQuick(file: Blob): Promise<Decoded> {
  const bitmap = await createImageBitmap(file, { imageOrientation: 'from-image' });
  return {
    source: bitmap,
    width: bitmap.width,
    height: bitmap.height,
    release: () => bitmap.close(),
  };
}

// The engine's ordinary image decoder, which also honours the orientation data.
function decodeAsImage(file: Blob): Promise<Decoded> {
  const url = URL.createObjectURL(file);
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () =>
      resolve({
        source: img,
        width: img.naturalWidth,
        height: img.naturalHeight,
        release: () => URL.revokeObjectURL(url),
      });
    img.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new PhotoError(UNSUPPORTED));
    };
    img.src = url;
  });
}

async function decode(file: Blob): Promise<Decoded> {
  try {
    const quick = await decodeQuick(file);
    if (quick.width > 0 && quick.height > 0) return quick;
    quick.release();
  } catch {
    // not readable by the quick decoder: the ordinary one may still manage
  }
  const image = await decodeAsImage(file);
  if (image.width === 0 || image.height === 0) {
    image.release();
    throw new PhotoError(UNSUPPORTED);
  }
  return image;
}

function encode(canvas: HTMLCanvasElement, type: string): Promise<Blob | null> {
  return new Promise((resolve) => {
    try {
      canvas.toBlob((blob) => resolve(blob), type, QUALITY);
    } catch {
      resolve(null);
    }
  });
}

/** The scaled size of a photo: its longer side at most 1600, rounded. */
export function scaledSize(width: number, height: number): { width: number; height: number } {
  const r = Math.min(1, MAX_SIDE / Math.max(width, height));
  return { width: Math.round(width * r), height: Math.round(height * r) };
}

/** Prepares `file`; fails with a PhotoError holding the text to show. */
export async function preparePhoto(file: File): Promise<PreparedPhoto> {
  if (file.type && !file.type.startsWith('image/')) throw new PhotoError(NOT_A_PHOTO);
  const decoded = await decode(file);
  try {
    if (decoded.width < MIN_SIDE || decoded.height < MIN_SIDE) throw new PhotoError(TOO_SMALL);
    const size = scaledSize(decoded.width, decoded.height);
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const g = canvas.getContext('2d');
    if (!g) throw new PhotoError(NOT_PREPARED);
    g.fillStyle = '#ffffff';
    g.fillRect(0, 0, size.width, size.height);
    g.drawImage(decoded.source, 0, 0, size.width, size.height);

    let blob = await encode(canvas, 'image/webp');
    let extension = 'webp';
    if (!blob || blob.type !== 'image/webp') {
      blob = await encode(canvas, 'image/jpeg');
      extension = 'jpg';
    }
    if (!blob) throw new PhotoError(NOT_PREPARED);
    // Drop the canvas's pixels now: a 1600 px canvas holds about 10 MB.
    canvas.width = 0;
    canvas.height = 0;
    return {
      blob,
      filename: `proof.${extension}`,
      width: size.width,
      height: size.height,
      preview: URL.createObjectURL(blob),
      generated: false,
    };
  } finally {
    decoded.release();
  }
}

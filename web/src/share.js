// The program in the page's address: its UTF-8 bytes, compressed with
// deflate, in base64url after "#z=". Decoding never throws: a damaged link
// gives null.

const prefix = '#z=';
// A longer link is not shared: mail and chat programs cut such links.
export const longestLink = 16000;

async function throughStream(bytes, stream) {
  const response = new Response(new Blob([bytes]).stream().pipeThrough(stream));
  return new Uint8Array(await response.arrayBuffer());
}

function toBase64Url(bytes) {
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(binary.length);
  for (let at = 0; at < binary.length; ++at) bytes[at] = binary.charCodeAt(at);
  return bytes;
}

export async function fragmentOf(program) {
  const packed = await throughStream(new TextEncoder().encode(program), new CompressionStream('deflate-raw'));
  return prefix + toBase64Url(packed);
}

export function holdsProgram(fragment) {
  return fragment.startsWith(prefix);
}

export async function programOf(fragment) {
  try {
    if (!holdsProgram(fragment)) return null;
    const bytes = await throughStream(fromBase64Url(fragment.slice(prefix.length)),
      new DecompressionStream('deflate-raw'));
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch (error) {
    return null;
  }
}

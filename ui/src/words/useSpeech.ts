import { onBeforeUnmount, ref } from 'vue';

// Reads a word aloud with the machine's speech synthesis, in a Nigerian or
// British English voice where one is installed. Any failure is silent: the
// card works the same without sound.

function synth(): SpeechSynthesis | null {
  return typeof window !== 'undefined' && 'speechSynthesis' in window
    ? window.speechSynthesis
    : null;
}

function pickVoice(voices: SpeechSynthesisVoice[]): SpeechSynthesisVoice | null {
  return (
    voices.find((v) => v.lang === 'en-NG') ??
    voices.find((v) => v.lang === 'en-GB') ??
    voices.find((v) => v.lang.startsWith('en')) ??
    null
  );
}

export function useSpeech() {
  const available = synth() !== null && typeof SpeechSynthesisUtterance !== 'undefined';
  const speaking = ref(false);

  function say(text: string): void {
    const s = synth();
    if (!s || !available) return;
    try {
      s.cancel();
      const utterance = new SpeechSynthesisUtterance(text);
      const voice = pickVoice(s.getVoices());
      if (voice) utterance.voice = voice;
      utterance.lang = voice?.lang ?? 'en-GB';
      utterance.rate = 0.85;
      utterance.onend = () => (speaking.value = false);
      utterance.onerror = () => (speaking.value = false);
      speaking.value = true;
      s.speak(utterance);
    } catch {
      speaking.value = false;
    }
  }

  onBeforeUnmount(() => {
    try {
      if (speaking.value) synth()?.cancel();
    } catch {
      // nothing to stop
    }
  });

  return { available, speaking, say };
}

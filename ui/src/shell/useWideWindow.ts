import { onBeforeUnmount, onMounted, readonly, ref, type Ref } from 'vue';

/** Width from which screens switch to their wide (desktop) layout. */
export const WIDE_FROM_PX = 1024;

/**
 * Whether the window is at least 1024 px wide, kept current while the
 * component lives so layouts switch as the student resizes the window.
 */
export function useWideWindow(): Readonly<Ref<boolean>> {
  const wide = ref(window.innerWidth >= WIDE_FROM_PX);
  const update = () => {
    wide.value = window.innerWidth >= WIDE_FROM_PX;
  };
  onMounted(() => {
    update();
    window.addEventListener('resize', update);
  });
  onBeforeUnmount(() => window.removeEventListener('resize', update));
  return readonly(wide);
}

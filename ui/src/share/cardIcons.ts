// Outlines of the cards' two icons on a 256-unit square, as SVG path data, so
// the canvas can scale them to any size without an image to load.

/** A flame with a licking tip and a hollow heart. */
export const FLAME =
  'M136 12C144 64 196 96 212 152C228 210 188 248 128 248C68 248 28 210 42 156' +
  'C52 118 80 98 92 70C100 100 108 118 126 128C120 90 118 48 136 12Z' +
  'M128 232C158 232 176 212 170 184C164 160 146 150 140 128C124 150 96 160 90 188' +
  'C86 212 102 232 128 232Z';

/** A three-pointed crown on a band. */
export const CROWN = 'M20 76L78 132L128 36L178 132L236 76L212 196H44Z' + 'M44 212H212V236H44Z';

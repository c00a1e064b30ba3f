// The utility menu's icons, our own line drawings: grey normally, white on
// the selected entry; and the program's mark on the orb. Built as SVG
// elements, for the utility button's page without React.

export const GREY = '#6E737C';
export const WHITE = '#FFFFFF';

export type MenuIconName = 'plusCircle' | 'clipboard' | 'idCard' | 'fingerprint';

type Shape = [tag: 'circle' | 'path' | 'rect', attributes: Record<string, string>];

const SHAPES: Record<MenuIconName, Shape[]> = {
  plusCircle: [
    ['circle', { cx: '12', cy: '12', r: '9' }],
    ['path', { d: 'M12 8v8M8 12h8' }],
  ],
  clipboard: [
    ['rect', { x: '5', y: '4', width: '14', height: '17', rx: '2' }],
    ['path', { d: 'M9 4h6v3H9zM8.5 11h7M8.5 14h7M8.5 17h4' }],
  ],
  idCard: [
    ['rect', { x: '3', y: '5', width: '18', height: '14', rx: '2' }],
    ['circle', { cx: '8.5', cy: '11', r: '2' }],
    ['path', { d: 'M5.5 16c.6-1.6 1.7-2.3 3-2.3s2.4.7 3 2.3M14 10h4M14 13h4' }],
  ],
  fingerprint: [
    ['path', { d: 'M12 11v3a8 8 0 0 1-1.5 4.5' }],
    ['path', { d: 'M8 10a4 4 0 0 1 8 0v2a12 12 0 0 1-.8 4.4' }],
    ['path', { d: 'M5 9a7 7 0 0 1 14 0v3M6.5 17.5A11 11 0 0 0 8 12' }],
  ],
};

// The mark's outline in its 52 x 52 box; the form window draws it too.
export const ORB_LOGO_PATH = 'M15 14l9.5 24h3L37 14h-5l-6 16-6-16z';

const SVG = 'http://www.w3.org/2000/svg';

function svgElement(tag: string, attributes: Record<string, string>): SVGElement {
  const e = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  return e;
}

export function menuIcon(name: MenuIconName, colour: string): SVGSVGElement {
  const svg = svgElement('svg', {
    width: '32', height: '32', viewBox: '0 0 24 24', fill: 'none', stroke: colour, 'stroke-width': '1.6',
    'stroke-linecap': 'round', 'stroke-linejoin': 'round', 'aria-hidden': 'true',
  }) as SVGSVGElement;
  for (const [tag, attributes] of SHAPES[name]) svg.append(svgElement(tag, attributes));
  return svg;
}

// The icon's colour, on an icon made by menuIcon.
export const setIconColour = (icon: SVGSVGElement, colour: string) => icon.setAttribute('stroke', colour);

// The program's mark, drawn at the orb's size.
export function orbLogo(size: number): SVGSVGElement {
  const svg = svgElement('svg', { width: String(size), height: String(size), viewBox: '0 0 52 52', 'aria-label': 'Vormilex', role: 'img' }) as SVGSVGElement;
  svg.append(svgElement('path', { d: ORB_LOGO_PATH, fill: '#fff' }));
  return svg;
}

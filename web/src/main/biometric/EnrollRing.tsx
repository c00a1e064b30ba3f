// The enrolment ring: one segment per touch the key wants, lit as the key
// reports progress.
const CX = 80;
const CY = 80;
const R = 60;

function point(deg: number): [number, number] {
  const rad = ((deg - 90) * Math.PI) / 180;
  return [CX + R * Math.cos(rad), CY + R * Math.sin(rad)];
}

function arc(start: number, span: number): string {
  const [x1, y1] = point(start);
  const [x2, y2] = point(start + span);
  return `M ${x1.toFixed(3)} ${y1.toFixed(3)} A ${R} ${R} 0 ${span > 180 ? 1 : 0} 1 ${x2.toFixed(3)} ${y2.toFixed(3)}`;
}

export function EnrollRing({ segments, lit }: { segments: number; lit: number }) {
  const step = 360 / segments;
  return (
    <svg width="160" height="160" viewBox="0 0 160 160" data-testid="enroll-ring" data-lit={lit} data-segments={segments}>
      {Array.from({ length: segments }, (_, i) => (
        <path
          key={i}
          d={arc(i * step, step - 4)}
          fill="none"
          strokeWidth={10}
          strokeLinecap="butt"
          stroke={i < lit ? '#0071E3' : '#D9D9D9'}
          style={{ transition: 'stroke 0.4s' }}
        />
      ))}
      <text x="80" y="80" textAnchor="middle" fontSize="18" fontWeight="600" fill="#0071E3">
        {`${lit} / ${segments}`}
      </text>
      <text x="80" y="100" textAnchor="middle" fontSize="11" fill="#64748b">
        steps
      </text>
    </svg>
  );
}

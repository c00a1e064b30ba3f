// The engine's diagnostic trace: which pass saw which field and why it took
// or refused it. Off unless the entry asks for it; a record names fields by
// their tag, type, name and id and keys by their name, never a value.

export interface TraceRecord {
  pass: string;
  key?: string;
  field?: string;
  verdict: string;
  score?: number;
  role?: string;
}

export interface Trace {
  readonly on: boolean;
  add(record: TraceRecord): void;
  records(): TraceRecord[];
}

export function fieldLabel(el: Element): string {
  const type = el.getAttribute('type');
  const name = el.getAttribute('name');
  const id = el.getAttribute('id');
  return (
    el.tagName.toLowerCase() +
    (type ? `[type=${type}]` : '') +
    (name ? `[name=${name}]` : '') +
    (id ? `#${id}` : '')
  );
}

export function createTrace(on: boolean): Trace {
  const list: TraceRecord[] = [];
  return {
    on,
    add(record) {
      if (!on) return;
      list.push(record);
      console.debug('[VX Autofill] trace ' + JSON.stringify(record));
    },
    records() {
      return list.slice();
    },
  };
}

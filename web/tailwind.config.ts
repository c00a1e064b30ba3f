import type { Config } from 'tailwindcss';

export default {
  content: ['./index.html', './src/**/*.{ts,tsx}'],
  // The message strip's colours are class names held in a store.
  safelist: ['bg-yellow-400', 'bg-blue-500', 'bg-green-500', 'bg-red-500', 'text-white', 'text-black'],
  theme: {
    extend: {
      colors: {
        night: '#14142b',
        primary: '#1f62ff',
        line: '#eeeeee',
        body: '#6e737c',
      },
      fontFamily: {
        sans: ['"Inter Variable"', 'Inter', 'sans-serif'],
      },
    },
  },
  plugins: [],
} satisfies Config;

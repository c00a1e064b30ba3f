// Outside addresses of the main window; the shell opens https links in the
// user's default browser and keeps our page in place.
export const LINKS = {
  setupGuide: 'https://vormilex.example/setup-guide',
  support: 'https://support.vormilex.example/',
  privacyPolicy: 'https://vormilex.example/privacy-policy',
  supportMail: 'support@vormilex.example',
};

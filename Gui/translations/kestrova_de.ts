<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AppController</name>
    <message>
        <source>the render of %1</source>
        <translation>die Berechnung von %1</translation>
    </message>
    <message>
        <source>Save cancelled; the existing file was kept</source>
        <translation>Speichern abgebrochen; die vorhandene Datei bleibt erhalten</translation>
    </message>
    <message>
        <source>Save cancelled; nothing was written</source>
        <translation>Speichern abgebrochen; es wurde nichts geschrieben</translation>
    </message>
    <message>
        <source>%1: cannot write (%2)</source>
        <translation>%1: Schreiben nicht möglich (%2)</translation>
    </message>
    <message>
        <source>%1: not enough memory for the photo</source>
        <translation>%1: Nicht genug Arbeitsspeicher für das Foto</translation>
    </message>
    <message>
        <source>%1: the file could not be decoded</source>
        <translation>%1: Die Datei konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>%1: a photo of %2 x %3 pixels is too narrow to show (its preview would be %4 x %5 pixels)</source>
        <translation>%1: Ein Foto mit %2 × %3 Pixeln ist zu schmal für die Anzeige (seine Vorschau hätte %4 × %5 Pixel)</translation>
    </message>
    <message>
        <source>Cannot open photo</source>
        <translation>Foto kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>%1: a save is in progress; open the photo once it has ended</source>
        <translation>%1: Es wird gerade gespeichert; öffnen Sie das Foto, sobald das Speichern beendet ist</translation>
    </message>
    <message>
        <source>%1: not enough memory for the preview</source>
        <translation>%1: Nicht genug Arbeitsspeicher für die Vorschau</translation>
    </message>
    <message>
        <source>Cannot render preview</source>
        <translation>Vorschau kann nicht berechnet werden</translation>
    </message>
    <message>
        <source>%1: not enough memory to render the photo at %2 x %3 pixels</source>
        <translation>%1: Nicht genug Arbeitsspeicher, um das Foto mit %2 × %3 Pixeln zu berechnen</translation>
    </message>
    <message>
        <source>Cannot save photo</source>
        <translation>Foto kann nicht gespeichert werden</translation>
    </message>
    <message>
        <source>%1: a file of that name exists already; choose another name</source>
        <translation>%1: Eine Datei dieses Namens gibt es bereits; bitte einen anderen Namen wählen</translation>
    </message>
    <message>
        <source>%1: cannot save into this folder (%2)</source>
        <translation>%1: In diesem Ordner kann nicht gespeichert werden (%2)</translation>
    </message>
    <message>
        <source>%1: the region %2,%3,%4,%5 is not inside the photo, which is %6 x %7 pixels</source>
        <translation>%1: Der Ausschnitt %2,%3,%4,%5 liegt nicht im Foto, das %6 x %7 Pixel groß ist</translation>
    </message>
    <message>
        <source>Passed over: %1</source>
        <translation>Übersprungen: %1</translation>
    </message>
    <message>
        <source>No photo after %1 in its folder</source>
        <translation>Kein Foto nach %1 in seinem Ordner</translation>
    </message>
    <message>
        <source>No photo before %1 in its folder</source>
        <translation>Kein Foto vor %1 in seinem Ordner</translation>
    </message>
    <message>
        <source>No photo after %1 in its folder could be opened: %2</source>
        <translation>Kein Foto nach %1 in seinem Ordner ließ sich öffnen: %2</translation>
    </message>
    <message>
        <source>No photo before %1 in its folder could be opened: %2</source>
        <translation>Kein Foto vor %1 in seinem Ordner ließ sich öffnen: %2</translation>
    </message>
    <message>
        <source>Cannot import preset</source>
        <translation>Vorgabe kann nicht importiert werden</translation>
    </message>
    <message>
        <source>Imported the preset “%1” into %2</source>
        <translation>Vorgabe „%1“ in %2 importiert</translation>
    </message>
    <message>
        <source>Cannot export preset</source>
        <translation>Vorgabe kann nicht exportiert werden</translation>
    </message>
    <message>
        <source>Exported the preset “%1” to %2</source>
        <translation>Vorgabe „%1“ nach %2 exportiert</translation>
    </message>
    <message>
        <source>%1: not enough memory for the render at %2</source>
        <translation>%1: Nicht genug Arbeitsspeicher für das Bild in der Größe %2</translation>
    </message>
    <message>
        <source>The look saved was not remembered: %1</source>
        <translation>Der gespeicherte Look wurde nicht gemerkt: %1</translation>
    </message>
    <message>
        <source>Cannot apply the look</source>
        <translation>Look kann nicht angewendet werden</translation>
    </message>
    <message>
        <source>Applied the look of %1 (%2)</source>
        <translation>Look von %1 angewendet (%2)</translation>
    </message>
    <message>
        <source>Cannot restore the look</source>
        <translation>Look kann nicht wiederhergestellt werden</translation>
    </message>
    <message>
        <source>Restored the look %1 was last saved with (%2)</source>
        <translation>Look wiederhergestellt, mit dem %1 zuletzt gespeichert wurde (%2)</translation>
    </message>
</context>
<context>
    <name>Bleach</name>
    <message>
        <source>Bleach</source>
        <translation>Bleach</translation>
    </message>
    <message>
        <source>Strength of the first texture layer</source>
        <translation>Stärke der ersten Texturebene</translation>
    </message>
    <message>
        <source>Colour of the first texture layer</source>
        <translation>Farbe der ersten Texturebene</translation>
    </message>
    <message>
        <source>Strength of the second texture layer</source>
        <translation>Stärke der zweiten Texturebene</translation>
    </message>
    <message>
        <source>Colour of the second texture layer</source>
        <translation>Farbe der zweiten Texturebene</translation>
    </message>
    <message>
        <source>How strongly the photo is toned</source>
        <translation>Wie stark das Foto getont wird</translation>
    </message>
    <message>
        <source>The tone colour</source>
        <translation>Die Farbe der Tonung</translation>
    </message>
    <message>
        <source>How much the photo fades towards the paper</source>
        <translation>Wie stark das Foto zum Papier hin verblasst</translation>
    </message>
    <message>
        <source>Bleaching amount</source>
        <translation>Stärke der Bleiche</translation>
    </message>
    <message>
        <source>Texture amount</source>
        <translation>Stärke der Textur</translation>
    </message>
    <message>
        <source>Outline strength</source>
        <translation>Stärke der Kontur</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Merge the layers normally</source>
        <translation>Die Ebenen normal mischen</translation>
    </message>
    <message>
        <source>Layered</source>
        <translation>Geschichtet</translation>
    </message>
    <message>
        <source>Merge the layers one over the other</source>
        <translation>Die Ebenen übereinanderlegen</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Back to the look&apos;s defaults</source>
        <translation>Zurück zu den Standardwerten des Looks</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Close the controls and keep the values</source>
        <translation>Die Regler schließen und die vorherigen Werte behalten</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Apply and render the preview</source>
        <translation>Übernehmen und die Vorschau berechnen</translation>
    </message>
</context>
<context>
    <name>BusySpinner</name>
    <message>
        <source>Rendering the preview</source>
        <translation>Vorschau wird berechnet</translation>
    </message>
</context>
<context>
    <name>ColourWell</name>
    <message>
        <source>Choose a colour</source>
        <translation>Farbe wählen</translation>
    </message>
</context>
<context>
    <name>DocumentView</name>
    <message>
        <source>Fit (%1 %)</source>
        <translation>Eingepasst (%1 %)</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
</context>
<context>
    <name>EffectPanelController</name>
    <message>
        <source>This panel is missing.</source>
        <translation>Dieses Bedienfeld fehlt.</translation>
    </message>
    <message>
        <source>Type a value and press Enter</source>
        <translation>Wert eingeben und Eingabetaste drücken</translation>
    </message>
    <message>
        <source>%1: type a value and press Enter</source>
        <translation>%1: Wert eingeben und Eingabetaste drücken</translation>
    </message>
</context>
<context>
    <name>ExportSize</name>
    <message>
        <source>long edge %1: give a whole number of pixels, 1 or more</source>
        <translation>lange Kante %1: bitte eine ganze Zahl von Pixeln angeben, 1 oder mehr</translation>
    </message>
    <message>
        <source>scale %1: give a percentage above 0 and at most 100 (a render is never enlarged)</source>
        <translation>Maßstab %1: bitte einen Prozentsatz über 0 und höchstens 100 angeben (ein Bild wird nie vergrößert)</translation>
    </message>
</context>
<context>
    <name>FloatingPanel</name>
    <message>
        <source>Adjust</source>
        <translation>Anpassen</translation>
    </message>
    <message>
        <source>Textures</source>
        <translation>Texturen</translation>
    </message>
    <message>
        <source>Borders</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>Presets</source>
        <translation>Vorgaben</translation>
    </message>
    <message>
        <source>Save as Preset…</source>
        <translation>Als Vorgabe speichern…</translation>
    </message>
    <message>
        <source>Keep the current look as a preset (Ctrl+Shift+S)</source>
        <translation>Den aktuellen Look als Vorgabe sichern (Strg+Umschalt+S)</translation>
    </message>
</context>
<context>
    <name>GenericEffectController</name>
    <message>
        <source>A preset needs a name.</source>
        <translation>Eine Vorgabe braucht einen Namen.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be used as a preset name.</source>
        <translation>„%1“ kann nicht als Name einer Vorgabe dienen.</translation>
    </message>
    <message>
        <source>The preset name &quot;%1&quot; may not contain &apos;/&apos;, &apos;\&apos; or a NUL character.</source>
        <translation>Der Name der Vorgabe „%1“ darf weder „/“ noch „\“ noch ein NUL-Zeichen enthalten.</translation>
    </message>
    <message>
        <source>Could not save the preset &quot;%1&quot; to %2: %3</source>
        <translation>Die Vorgabe „%1“ konnte nicht unter %2 gespeichert werden: %3</translation>
    </message>
    <message>
        <source>write failed</source>
        <translation>Schreiben fehlgeschlagen</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; was saved, but its picture %2 could not be written: %3</source>
        <translation>Die Vorgabe „%1“ wurde gespeichert, ihr Vorschaubild %2 aber nicht: %3</translation>
    </message>
</context>
<context>
    <name>GenericImageList</name>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>%1 (refused: %2)</source>
        <translation>%1 (abgelehnt: %2)</translation>
    </message>
    <message>
        <source>Add a border of your own (a PNG file with transparency)…</source>
        <translation>Einen eigenen Rahmen hinzufügen (eine PNG-Datei mit Transparenz)…</translation>
    </message>
    <message>
        <source>Add a texture of your own (a JPEG or PNG file)…</source>
        <translation>Eine eigene Textur hinzufügen (eine JPEG- oder PNG-Datei)…</translation>
    </message>
    <message>
        <source>Add a Border</source>
        <translation>Rahmen hinzufügen</translation>
    </message>
    <message>
        <source>Add a Texture</source>
        <translation>Textur hinzufügen</translation>
    </message>
    <message>
        <source>PNG pictures (*.png *.PNG)</source>
        <translation>PNG-Bilder (*.png *.PNG)</translation>
    </message>
    <message>
        <source>%1: a border is a PNG file (.png)</source>
        <translation>%1: Ein Rahmen ist eine PNG-Datei (.png)</translation>
    </message>
    <message>
        <source>%1: a texture is a JPEG or PNG file (.jpg or .png)</source>
        <translation>%1: Eine Textur ist eine JPEG- oder PNG-Datei (.jpg oder .png)</translation>
    </message>
    <message>
        <source>%1: not a picture that can be used (%2)</source>
        <translation>%1: kein verwendbares Bild (%2)</translation>
    </message>
    <message>
        <source>it cannot be read</source>
        <translation>sie kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>%1: the folder cannot be made</source>
        <translation>%1: Der Ordner kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>%1: could not be copied into %2</source>
        <translation>%1: konnte nicht nach %2 kopiert werden</translation>
    </message>
    <message>
        <source>Pictures (*.jpg *.JPG *.png *.PNG)</source>
        <translation>Bilder (*.jpg *.JPG *.png *.PNG)</translation>
    </message>
</context>
<context>
    <name>GenericImageListSelect</name>
    <message>
        <source>Clear all marks</source>
        <translation>Alle Markierungen entfernen</translation>
    </message>
</context>
<context>
    <name>GridKeyNavigator</name>
    <message>
        <source>&amp;Apply “%1”</source>
        <translation>„%1“ &amp;anwenden</translation>
    </message>
    <message>
        <source>&amp;Delete “%1”…</source>
        <translation>„%1“ &amp;löschen …</translation>
    </message>
    <message>
        <source>&amp;Export “%1”…</source>
        <translation>„%1“ &amp;exportieren…</translation>
    </message>
</context>
<context>
    <name>Grunge</name>
    <message>
        <source>Grunge</source>
        <translation>Grunge</translation>
    </message>
    <message>
        <source>Strength of the first texture layer</source>
        <translation>Stärke der ersten Texturebene</translation>
    </message>
    <message>
        <source>Colour of the first texture layer</source>
        <translation>Farbe der ersten Texturebene</translation>
    </message>
    <message>
        <source>Strength of the second texture layer</source>
        <translation>Stärke der zweiten Texturebene</translation>
    </message>
    <message>
        <source>Colour of the second texture layer</source>
        <translation>Farbe der zweiten Texturebene</translation>
    </message>
    <message>
        <source>How strongly the photo is toned</source>
        <translation>Wie stark das Foto getont wird</translation>
    </message>
    <message>
        <source>The tone colour</source>
        <translation>Die Farbe der Tonung</translation>
    </message>
    <message>
        <source>How much the photo fades towards the paper</source>
        <translation>Wie stark das Foto zum Papier hin verblasst</translation>
    </message>
    <message>
        <source>Posterize amount</source>
        <translation>Stärke der Tontrennung</translation>
    </message>
    <message>
        <source>Texture amount</source>
        <translation>Stärke der Textur</translation>
    </message>
    <message>
        <source>Outline strength</source>
        <translation>Stärke der Kontur</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Merge the layers normally</source>
        <translation>Die Ebenen normal mischen</translation>
    </message>
    <message>
        <source>Layered</source>
        <translation>Geschichtet</translation>
    </message>
    <message>
        <source>Merge the layers one over the other</source>
        <translation>Die Ebenen übereinanderlegen</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Back to the look&apos;s defaults</source>
        <translation>Zurück zu den Standardwerten des Looks</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Close the controls and keep the values</source>
        <translation>Die Regler schließen und die vorherigen Werte behalten</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Apply and render the preview</source>
        <translation>Übernehmen und die Vorschau berechnen</translation>
    </message>
</context>
<context>
    <name>HistogramView</name>
    <message>
        <source>Shadows %1 %  ·  Highlights %2 %</source>
        <translation>Tiefen %1 %  ·  Lichter %2 %</translation>
    </message>
</context>
<context>
    <name>LookBatch</name>
    <message>
        <source>%1: is one of the photos and is never overwritten</source>
        <translation>%1: ist eines der Fotos und wird nie überschrieben</translation>
    </message>
    <message>
        <source>%1: the output of an earlier photo has that name</source>
        <translation>%1: Das Ergebnis eines früheren Fotos trägt diesen Namen</translation>
    </message>
    <message>
        <source>%1: exists, made with these settings</source>
        <translation>%1: existiert bereits, mit diesen Einstellungen erstellt</translation>
    </message>
    <message>
        <source>%1: exists but %2; it is replaced only with Replace existing files</source>
        <translation>%1: existiert, aber %2; ersetzt wird es nur mit „Vorhandene Dateien ersetzen“</translation>
    </message>
    <message>
        <source>%1: is a folder</source>
        <translation>%1: ist ein Ordner</translation>
    </message>
    <message>
        <source>%1: is not a regular file</source>
        <translation>%1: ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>no such look</source>
        <translation>diesen Look gibt es nicht</translation>
    </message>
    <message>
        <source>not started: the batch was cancelled</source>
        <translation>nicht begonnen: die Stapelverarbeitung wurde abgebrochen</translation>
    </message>
    <message>
        <source>cancelled; nothing was written</source>
        <translation>abgebrochen; nichts wurde geschrieben</translation>
    </message>
    <message>
        <source>%1: a file of that name was made meanwhile; it was kept</source>
        <translation>%1: Inzwischen entstand eine Datei dieses Namens; sie wurde behalten</translation>
    </message>
    <message>
        <source>%1: cannot be written</source>
        <translation>%1: kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>not attempted: %1</source>
        <translation>nicht versucht: %1</translation>
    </message>
</context>
<context>
    <name>LookBatchDialog</name>
    <message>
        <source>Apply Look to Photos</source>
        <translation>Look auf Fotos anwenden</translation>
    </message>
    <message>
        <source>Look:</source>
        <translation>Look:</translation>
    </message>
    <message>
        <source>Photos:</source>
        <translation>Fotos:</translation>
    </message>
    <message>
        <source>Add &amp;Photos…</source>
        <translation>&amp;Fotos hinzufügen…</translation>
    </message>
    <message>
        <source>Add &amp;Folder…</source>
        <translation>&amp;Ordner hinzufügen…</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Entfernen</translation>
    </message>
    <message>
        <source>Save into:</source>
        <translation>Speichern in:</translation>
    </message>
    <message>
        <source>C&amp;hoose…</source>
        <translation>&amp;Wählen…</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualität:</translation>
    </message>
    <message>
        <source>Keep each photo&apos;s &amp;metadata</source>
        <translation>&amp;Metadaten jedes Fotos behalten</translation>
    </message>
    <message>
        <source>Keep the &amp;location</source>
        <translation>&amp;Ort behalten</translation>
    </message>
    <message>
        <source>Replace existing files (otherwise files already made with these settings are skipped and others kept)</source>
        <translation>Vorhandene Dateien ersetzen (sonst werden mit diesen Einstellungen erstellte Dateien übersprungen und andere behalten)</translation>
    </message>
    <message>
        <source>What was written and what failed is listed here.</source>
        <translation>Hier steht, was geschrieben wurde und was scheiterte.</translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation>&amp;Starten</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Add Photos</source>
        <translation>Fotos hinzufügen</translation>
    </message>
    <message>
        <source>Photos (%1)</source>
        <translation>Fotos (%1)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Add the Photos of a Folder</source>
        <translation>Die Fotos eines Ordners hinzufügen</translation>
    </message>
    <message>
        <source>Save the Photos Into</source>
        <translation>Fotos speichern in</translation>
    </message>
    <message>
        <source>Add the photos to apply the look to.</source>
        <translation>Fügen Sie die Fotos hinzu, auf die der Look angewendet wird.</translation>
    </message>
    <message>
        <source>Choose the folder to save the photos into.</source>
        <translation>Wählen Sie den Ordner, in dem die Fotos gespeichert werden.</translation>
    </message>
    <message>
        <source>%1: is not a folder</source>
        <translation>%1: ist kein Ordner</translation>
    </message>
    <message>
        <source>%1: cannot save into this folder (%2)</source>
        <translation>%1: In diesem Ordner kann nicht gespeichert werden (%2)</translation>
    </message>
    <message>
        <source>Starting…</source>
        <translation>Beginne…</translation>
    </message>
    <message>
        <source>Photo %1 of %2: %3</source>
        <translation>Foto %1 von %2: %3</translation>
    </message>
    <message>
        <source>Cancelled: %1 of %2 photos written</source>
        <translation>Abgebrochen: %1 von %2 Fotos geschrieben</translation>
    </message>
    <message>
        <source>Done: %1 of %2 photos written</source>
        <translation>Fertig: %1 von %2 Fotos geschrieben</translation>
    </message>
    <message>
        <source>Cancelled. %1 with %2: %3 of %4 photos written to %5.</source>
        <translation>Abgebrochen. %1 als %2: %3 von %4 Fotos nach %5 geschrieben.</translation>
    </message>
    <message>
        <source>%1 with %2: %3 of %4 photos written to %5.</source>
        <translation>%1 als %2: %3 von %4 Fotos nach %5 geschrieben.</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Gescheitert</translation>
    </message>
    <message>
        <source>Written</source>
        <translation>Geschrieben</translation>
    </message>
    <message>
        <source>Skipped, already made with these settings</source>
        <translation>Übersprungen, mit diesen Einstellungen schon erstellt</translation>
    </message>
    <message>
        <source>Not written, cancelled</source>
        <translation>Nicht geschrieben, abgebrochen</translation>
    </message>
    <message>
        <source>Cancelling…</source>
        <translation>Wird abgebrochen…</translation>
    </message>
    <message>
        <source>Not attempted</source>
        <translation>Nicht versucht</translation>
    </message>
</context>
<context>
    <name>LookFields</name>
    <message>
        <source>First texture</source>
        <translation>Erste Textur</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>Stärke</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Foto</translation>
    </message>
    <message>
        <source>Fade out</source>
        <translation>Verblassen</translation>
    </message>
    <message>
        <source>Outline</source>
        <translation>Kontur</translation>
    </message>
    <message>
        <source>Textures</source>
        <translation>Texturen</translation>
    </message>
    <message>
        <source>Second texture</source>
        <translation>Zweite Textur</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>Borders</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>Paper colour</source>
        <translation>Papierfarbe</translation>
    </message>
    <message>
        <source>Tone</source>
        <translation>Tonung</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>Mischen</translation>
    </message>
    <message>
        <source>Border</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>Texture</source>
        <translation>Textur</translation>
    </message>
    <message>
        <source>Posterize</source>
        <translation>Tontrennung</translation>
    </message>
    <message>
        <source>Bleach</source>
        <translation>Bleiche</translation>
    </message>
    <message>
        <source>Smoothing</source>
        <translation>Glättung</translation>
    </message>
    <message>
        <source>Colours</source>
        <translation>Farben</translation>
    </message>
    <message>
        <source>Dark tone</source>
        <translation>Dunkler Ton</translation>
    </message>
    <message>
        <source>Light tone</source>
        <translation>Heller Ton</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Kestrova</source>
        <translation>Kestrova</translation>
    </message>
    <message>
        <source>Drop a photo here</source>
        <translation>Foto hier ablegen</translation>
    </message>
    <message>
        <source>Rendering…</source>
        <translation>Wird berechnet…</translation>
    </message>
    <message>
        <source>Open…</source>
        <translation>Öffnen…</translation>
    </message>
    <message>
        <source>Open a photo (Ctrl+O)</source>
        <translation>Ein Foto öffnen (Strg+O)</translation>
    </message>
    <message>
        <source>Presets</source>
        <translation>Vorgaben</translation>
    </message>
    <message>
        <source>Browse the presets of each look (Ctrl+1)</source>
        <translation>Die Vorgaben jedes Looks durchsehen (Strg+1)</translation>
    </message>
    <message>
        <source>Adjust</source>
        <translation>Anpassen</translation>
    </message>
    <message>
        <source>Sliders and colours of the look (Ctrl+2)</source>
        <translation>Regler und Farben des Looks (Strg+2)</translation>
    </message>
    <message>
        <source>Textures</source>
        <translation>Texturen</translation>
    </message>
    <message>
        <source>Pick the look&apos;s two textures (Ctrl+3)</source>
        <translation>Die beiden Texturen des Looks wählen (Strg+3)</translation>
    </message>
    <message>
        <source>Borders</source>
        <translation>Rahmen</translation>
    </message>
    <message>
        <source>Pick a border and its paper colour (Ctrl+4)</source>
        <translation>Einen Rahmen und seine Papierfarbe wählen (Strg+4)</translation>
    </message>
    <message>
        <source>Randomize</source>
        <translation>Zufall</translation>
    </message>
    <message>
        <source>A random look (Ctrl+R)</source>
        <translation>Ein zufälliger Look (Strg+R)</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Hold to see the photo without the look (or hold \)</source>
        <translation>Gedrückt halten, um das Foto ohne den Look zu sehen (oder \ halten)</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>Speichern…</translation>
    </message>
    <message>
        <source>Render the photo at full size and save it (Ctrl+S)</source>
        <translation>Das Foto in voller Größe berechnen und speichern (Strg+S)</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Look</source>
        <translation>&amp;Look</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation>Ö&amp;ffnen…</translation>
    </message>
    <message>
        <source>&amp;Save…</source>
        <translation>&amp;Speichern…</translation>
    </message>
    <message>
        <source>Save Look as &amp;Preset…</source>
        <translation>Look als &amp;Vorgabe speichern…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>&amp;Randomize</source>
        <translation>&amp;Zufälliger Look</translation>
    </message>
    <message>
        <source>&amp;Presets</source>
        <translation>&amp;Vorgaben</translation>
    </message>
    <message>
        <source>&amp;Adjust</source>
        <translation>&amp;Anpassen</translation>
    </message>
    <message>
        <source>&amp;Textures</source>
        <translation>&amp;Texturen</translation>
    </message>
    <message>
        <source>&amp;Borders</source>
        <translation>&amp;Rahmen</translation>
    </message>
    <message>
        <source>More from the &amp;Makers…</source>
        <translation>Mehr von den &amp;Machern…</translation>
    </message>
    <message>
        <source>Kestrova on the &amp;Web…</source>
        <translation>Kestrova im &amp;Web…</translation>
    </message>
    <message>
        <source>&amp;Keyboard Shortcuts</source>
        <translation>&amp;Tastenkürzel</translation>
    </message>
    <message>
        <source>A&amp;bout Kestrova</source>
        <translation>Ü&amp;ber Kestrova</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 und %2</translation>
    </message>
    <message>
        <source>Open a photo (Ctrl+O) or drop one here</source>
        <translation>Öffnen Sie ein Foto (Strg+O) oder legen Sie eines hier ab</translation>
    </message>
    <message>
        <source>%1 &amp;Help</source>
        <translation>%1-&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Panel</source>
        <translation>&amp;Bedienfeld</translation>
    </message>
    <message>
        <source>Show or hide the panel (Ctrl+0)</source>
        <translation>Das Bedienfeld ein- oder ausblenden (Strg+0)</translation>
    </message>
    <message>
        <source>Saving… %p%</source>
        <translation>Speichern… %p%</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stop saving (Esc); an existing file stays as it was</source>
        <translation>Speichern abbrechen (Esc); eine vorhandene Datei bleibt, wie sie war</translation>
    </message>
    <message>
        <source>Cancelling…</source>
        <translation>Wird abgebrochen…</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Rückgängig</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Wiederholen</translation>
    </message>
    <message>
        <source>Restore &amp;Factory Presets</source>
        <translation>&amp;Werksvorgaben wiederherstellen</translation>
    </message>
    <message>
        <source>Put back the presets that came with Kestrova; your own stay as they are</source>
        <translation>Die mit Kestrova gelieferten Vorgaben zurückholen; Ihre eigenen bleiben, wie sie sind</translation>
    </message>
    <message>
        <source>Open Photo</source>
        <translation>Foto öffnen</translation>
    </message>
    <message>
        <source>Photos (%1);;All files (*)</source>
        <translation>Fotos (%1);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Replace the Original?</source>
        <translation>Original ersetzen?</translation>
    </message>
    <message>
        <source>“%1” is the photo you are editing; replacing it loses the original.
Do you want to replace it with the rendered photo?</source>
        <translation>„%1“ ist das Foto, das Sie bearbeiten; wenn Sie es ersetzen, geht das Original verloren.
Möchten Sie es durch das berechnete Foto ersetzen?</translation>
    </message>
    <message>
        <source>Replace Original</source>
        <translation>Original ersetzen</translation>
    </message>
    <message>
        <source>Saving the photo at full size…</source>
        <translation>Das Foto wird in voller Größe gespeichert…</translation>
    </message>
    <message>
        <source>Saved “%1”</source>
        <translation>„%1“ gespeichert</translation>
    </message>
    <message>
        <source>Delete Preset</source>
        <translation>Vorgabe löschen</translation>
    </message>
    <message>
        <source>Delete the %1 preset “%2”?</source>
        <translation>Die %1-Vorgabe „%2“ löschen?</translation>
    </message>
    <message>
        <source>Its file and picture are removed. A preset that came with Kestrova can be put back with Look ▸ Restore Factory Presets; one of your own cannot.</source>
        <translation>Ihre Datei und ihr Vorschaubild werden entfernt. Eine mit Kestrova gelieferte Vorgabe lässt sich mit Look ▸ Werksvorgaben wiederherstellen zurückholen, eine eigene nicht.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Restore Factory Presets</source>
        <translation>Werksvorgaben wiederherstellen</translation>
    </message>
    <message>
        <source>Every preset that came with Kestrova is in place.</source>
        <translation>Alle mit Kestrova gelieferten Vorgaben sind vorhanden.</translation>
    </message>
    <message>
        <source>1 preset put back.</source>
        <translation>1 Vorgabe wiederhergestellt.</translation>
    </message>
    <message>
        <source>%1 presets put back.</source>
        <translation>%1 Vorgaben wiederhergestellt.</translation>
    </message>
    <message>
        <source>Save the current %1 look as a preset named:</source>
        <translation>Den aktuellen %1-Look als Vorgabe speichern unter dem Namen:</translation>
    </message>
    <message>
        <source>The preset “%1” could not be saved.</source>
        <translation>Die Vorgabe „%1“ konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Cannot save preset</source>
        <translation>Vorgabe kann nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>&amp;Zuletzt geöffnet</translation>
    </message>
    <message>
        <source>&amp;Clear Recent Photos</source>
        <translation>Liste &amp;leeren</translation>
    </message>
    <message>
        <source>Cannot open photo</source>
        <translation>Foto kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>%1 is no longer there; it was removed from the recent photos.</source>
        <translation>%1 ist nicht mehr vorhanden und wurde aus den zuletzt geöffneten Fotos entfernt.</translation>
    </message>
    <message>
        <source>Cannot show help</source>
        <translation>Hilfe kann nicht angezeigt werden</translation>
    </message>
    <message>
        <source>The help page %1 is missing from the installation.</source>
        <translation>Die Hilfeseite %1 fehlt in der Installation.</translation>
    </message>
    <message>
        <source>No program could open the help page %1.</source>
        <translation>Kein Programm konnte die Hilfeseite %1 öffnen.</translation>
    </message>
    <message>
        <source>Open a photo</source>
        <translation>Ein Foto öffnen</translation>
    </message>
    <message>
        <source>Save the photo with its look</source>
        <translation>Das Foto mit seinem Look speichern</translation>
    </message>
    <message>
        <source>Save the look as a preset</source>
        <translation>Den Look als Vorgabe speichern</translation>
    </message>
    <message>
        <source>Undo the last change of the look</source>
        <translation>Die letzte Änderung des Looks rückgängig machen</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>A random look</source>
        <translation>Ein zufälliger Look</translation>
    </message>
    <message>
        <source>Presets, Adjust, Textures, Borders</source>
        <translation>Vorgaben, Anpassen, Texturen, Rahmen</translation>
    </message>
    <message>
        <source>Show or hide the panel</source>
        <translation>Das Bedienfeld ein- oder ausblenden</translation>
    </message>
    <message>
        <source>arrows, Home, End, Enter</source>
        <translation>Pfeiltasten, Pos1, Ende, Eingabe</translation>
    </message>
    <message>
        <source>Move in a grid of thumbnails and apply the current one</source>
        <translation>Sich im Raster der Miniaturen bewegen und die aktuelle anwenden</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>hold \</source>
        <translation>\ halten</translation>
    </message>
    <message>
        <source>Compare with the original photo</source>
        <translation>Mit dem Originalfoto vergleichen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>About Kestrova</source>
        <translation>Über Kestrova</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Kestrova %1&lt;/h3&gt;&lt;p&gt;Grunge looks for your photos: %2.&lt;/p&gt;&lt;p&gt;Open a photo, pick a look or a preset, tune it, and save the full-size result.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Kestrova %1&lt;/h3&gt;&lt;p&gt;Grunge-Looks für Ihre Fotos: %2.&lt;/p&gt;&lt;p&gt;Öffnen Sie ein Foto, wählen Sie einen Look oder eine Vorgabe, passen Sie ihn an und speichern Sie das Ergebnis in voller Größe.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Saving… cancel the save to close the window</source>
        <translation>Es wird gespeichert… brechen Sie das Speichern ab, um das Fenster zu schließen</translation>
    </message>
    <message>
        <source>&amp;Full Screen</source>
        <translation>&amp;Vollbild</translation>
    </message>
    <message>
        <source>&amp;Next Photo</source>
        <translation>&amp;Nächstes Foto</translation>
    </message>
    <message>
        <source>P&amp;revious Photo</source>
        <translation>&amp;Vorheriges Foto</translation>
    </message>
    <message>
        <source>%1 (%2 of %3)</source>
        <translation>%1 (%2 von %3)</translation>
    </message>
    <message>
        <source>The next photo of the folder</source>
        <translation>Das nächste Foto des Ordners</translation>
    </message>
    <message>
        <source>The previous photo of the folder</source>
        <translation>Das vorherige Foto des Ordners</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>Ver&amp;größern</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>Ver&amp;kleinern</translation>
    </message>
    <message>
        <source>&amp;Fit in Window (Ctrl+0 over the photo)</source>
        <translation>In das &amp;Fenster einpassen (Strg+0 über dem Foto)</translation>
    </message>
    <message>
        <source>&amp;Actual Pixels, 100 % (Ctrl+1 over the photo)</source>
        <translation>&amp;Originalpixel, 100 % (Strg+1 über dem Foto)</translation>
    </message>
    <message>
        <source>&amp;Zoom</source>
        <translation>&amp;Zoomstufe</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>&amp;Split Before and After</source>
        <translation>Vorher und nachher &amp;nebeneinander</translation>
    </message>
    <message>
        <source>The original left of a divider you can drag, the look right of it</source>
        <translation>Links einer verschiebbaren Trennlinie das Original, rechts davon der Look</translation>
    </message>
    <message>
        <source>Cannot open the web page</source>
        <translation>Die Webseite kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>No program could open %1. Install a web browser, or open the address in one yourself.</source>
        <translation>Kein Programm konnte %1 öffnen. Installieren Sie einen Webbrowser, oder öffnen Sie die Adresse selbst in einem.</translation>
    </message>
    <message>
        <source>&amp;Histogram</source>
        <translation>&amp;Histogramm</translation>
    </message>
    <message>
        <source>The render&apos;s red, green, blue and luminance, with the share of clipped pixels</source>
        <translation>Rot, Grün, Blau und Luminanz des Renderings, mit dem Anteil beschnittener Pixel</translation>
    </message>
    <message>
        <source>Mark &amp;Clipped Pixels</source>
        <translation>&amp;Beschnittene Pixel markieren</translation>
    </message>
    <message>
        <source>Show pixels clipped in the highlights in red and in the shadows in blue</source>
        <translation>In den Lichtern beschnittene Pixel rot, in den Tiefen beschnittene blau zeigen</translation>
    </message>
    <message>
        <source>Delete the current preset (asked first)</source>
        <translation>Die aktuelle Vorgabe löschen (nach Rückfrage)</translation>
    </message>
    <message>
        <source>Show or hide the histogram</source>
        <translation>Das Histogramm zeigen oder verbergen</translation>
    </message>
    <message>
        <source>Mark the clipped pixels</source>
        <translation>Die beschnittenen Pixel markieren</translation>
    </message>
    <message>
        <source>Full screen, or back</source>
        <translation>Vollbild, oder zurück</translation>
    </message>
    <message>
        <source>&amp;Import Preset…</source>
        <translation>Vorgabe &amp;importieren…</translation>
    </message>
    <message>
        <source>Import Preset</source>
        <translation>Vorgabe importieren</translation>
    </message>
    <message>
        <source>Kestrova presets (*.%1)</source>
        <translation>Kestrova-Vorgaben (*.%1)</translation>
    </message>
    <message>
        <source>Export Preset</source>
        <translation>Vorgabe exportieren</translation>
    </message>
    <message>
        <source>Pres&amp;et Previews on This Photo</source>
        <translation>Vorgaben-Vorschau auf diesem &amp;Foto</translation>
    </message>
    <message>
        <source>Show each preset in the preset browser on the open photo instead of its sample</source>
        <translation>Jede Vorgabe im Vorgaben-Browser auf dem geöffneten Foto statt auf ihrem Beispiel zeigen</translation>
    </message>
    <message>
        <source>Apply Look to &amp;Photos…</source>
        <translation>Look auf &amp;Fotos anwenden…</translation>
    </message>
    <message>
        <source>%1, preset %2</source>
        <translation>%1, Vorgabe %2</translation>
    </message>
    <message>
        <source>Apply &amp;Look From Saved Photo…</source>
        <translation>&amp;Look aus gespeichertem Foto anwenden…</translation>
    </message>
    <message>
        <source>Apply Look From Saved Photo</source>
        <translation>Look aus gespeichertem Foto anwenden</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>This photo was saved before with another look; click to use that look again (Undo takes it back)</source>
        <translation>Dieses Foto wurde schon einmal mit einem anderen Look gespeichert; klicken, um diesen Look wieder zu verwenden (Rückgängig nimmt ihn zurück)</translation>
    </message>
    <message>
        <source>Restore Last Saved Look (%1)</source>
        <translation>Zuletzt gespeicherten Look wiederherstellen (%1)</translation>
    </message>
</context>
<context>
    <name>PopArtGrunge</name>
    <message>
        <source>Pop Grunge</source>
        <translation>Pop Grunge</translation>
    </message>
    <message>
        <source>Strength of the first texture layer</source>
        <translation>Stärke der ersten Texturebene</translation>
    </message>
    <message>
        <source>Colour of the first texture layer</source>
        <translation>Farbe der ersten Texturebene</translation>
    </message>
    <message>
        <source>Strength of the second texture layer</source>
        <translation>Stärke der zweiten Texturebene</translation>
    </message>
    <message>
        <source>Colour of the second texture layer</source>
        <translation>Farbe der zweiten Texturebene</translation>
    </message>
    <message>
        <source>How strongly the photo is toned</source>
        <translation>Wie stark das Foto getont wird</translation>
    </message>
    <message>
        <source>The colour of the dark tones</source>
        <translation>Die Farbe der dunklen Töne</translation>
    </message>
    <message>
        <source>The colour of the light tones</source>
        <translation>Die Farbe der hellen Töne</translation>
    </message>
    <message>
        <source>How much the photo fades towards the paper</source>
        <translation>Wie stark das Foto zum Papier hin verblasst</translation>
    </message>
    <message>
        <source>Size of the colour palette</source>
        <translation>Größe der Farbpalette</translation>
    </message>
    <message>
        <source>Smoothing of the reduced colours</source>
        <translation>Glättung der reduzierten Farben</translation>
    </message>
    <message>
        <source>Outline strength</source>
        <translation>Stärke der Kontur</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Merge the layers normally</source>
        <translation>Die Ebenen normal mischen</translation>
    </message>
    <message>
        <source>Layered</source>
        <translation>Geschichtet</translation>
    </message>
    <message>
        <source>Merge the layers one over the other</source>
        <translation>Die Ebenen übereinanderlegen</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Back to the look&apos;s defaults</source>
        <translation>Zurück zu den Standardwerten des Looks</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Close the controls and keep the values</source>
        <translation>Die Regler schließen und die vorherigen Werte behalten</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Apply and render the preview</source>
        <translation>Übernehmen und die Vorschau berechnen</translation>
    </message>
</context>
<context>
    <name>PresetCategoryList</name>
    <message>
        <source>Delete presets</source>
        <translation>Vorgaben löschen</translation>
    </message>
    <message>
        <source>Delete &quot;%1&quot;</source>
        <translation>„%1“ löschen</translation>
    </message>
</context>
<context>
    <name>PresetFiles</name>
    <message>
        <source>%1: cannot use the preset file: it %2</source>
        <translation>%1: Die Vorgabedatei ist nicht verwendbar: it %2</translation>
    </message>
    <message>
        <source>%1: not a preset body (it is not a text file: control byte 0x%2 at offset %3)</source>
        <translation>%1: keine Vorgabe (keine Textdatei: Steuerbyte 0x%2 an Position %3)</translation>
    </message>
    <message>
        <source>%1: not a preset body (it is not UTF-8 text)</source>
        <translation>%1: keine Vorgabe (kein UTF-8-Text)</translation>
    </message>
    <message>
        <source>%1: not a shared preset (its first line is not &quot;%2&quot;)</source>
        <translation>%1: keine geteilte Vorgabe (die erste Zeile ist nicht „%2“)</translation>
    </message>
    <message>
        <source>%1: unknown look &quot;%2&quot;</source>
        <translation>%1: unbekannter Look „%2“</translation>
    </message>
    <message>
        <source>%1: line %2 is not &quot;look:&quot; or &quot;name:&quot; (a blank line comes before the body)</source>
        <translation>%1: Zeile %2 ist weder „look:“ noch „name:“ (vor dem Inhalt steht eine Leerzeile)</translation>
    </message>
    <message>
        <source>%1: the preset file names no %2</source>
        <translation>%1: In der Vorgabedatei fehlt %2</translation>
    </message>
    <message>
        <source>%1: the preset file holds no preset body</source>
        <translation>%1: Die Vorgabedatei enthält keine Vorgabe</translation>
    </message>
    <message>
        <source>%1: unknown look</source>
        <translation>%1: unbekannter Look</translation>
    </message>
    <message>
        <source>%1: cannot make the preset folder %2 (%3)</source>
        <translation>%1: Der Vorgabenordner %2 kann nicht angelegt werden (%3)</translation>
    </message>
    <message>
        <source>Could not save the preset &quot;%1&quot; to %2: %3</source>
        <translation>Die Vorgabe „%1“ konnte nicht unter %2 gespeichert werden: %3</translation>
    </message>
    <message>
        <source>unknown look</source>
        <translation>unbekannter Look</translation>
    </message>
    <message>
        <source>%1 has no preset &quot;%2&quot;</source>
        <translation>%1 hat keine Vorgabe „%2“</translation>
    </message>
    <message>
        <source>%1: a file of that name exists already; choose another name</source>
        <translation>%1: Eine Datei dieses Namens gibt es bereits; bitte einen anderen Namen wählen</translation>
    </message>
    <message>
        <source>%1: the preset could not be written (%2)</source>
        <translation>%1: Die Vorgabe konnte nicht geschrieben werden (%2)</translation>
    </message>
</context>
<context>
    <name>SavePhotoDialog</name>
    <message>
        <source>Save Photo</source>
        <translation>Foto speichern</translation>
    </message>
    <message>
        <source>Image type:</source>
        <translation>Bildformat:</translation>
    </message>
    <message>
        <source>1.00 is the highest quality, with full colour detail</source>
        <translation>1,00 ist die höchste Qualität, mit voller Farbauflösung</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualität:</translation>
    </message>
    <message>
        <source>%1 has no transparency: the transparent parts of this photo will be flattened over white. Choose %2 to keep them.</source>
        <translation>%1 kennt keine Transparenz: Die transparenten Bereiche dieses Fotos werden auf Weiß reduziert. Wählen Sie %2, um sie zu erhalten.</translation>
    </message>
    <message>
        <source>%1 or %2</source>
        <translation>%1 oder %2</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>Keep the photo&apos;s metadata</source>
        <translation>Metadaten des Fotos behalten</translation>
    </message>
    <message>
        <source>Keep its location</source>
        <translation>Aufnahmeort behalten</translation>
    </message>
    <message>
        <source>%1 image (%2)</source>
        <translation>%1-Bild (%2)</translation>
    </message>
    <message>
        <source>Replace File?</source>
        <translation>Datei ersetzen?</translation>
    </message>
    <message>
        <source>“%1” already exists in “%2”.
Do you want to replace it?</source>
        <translation>„%1“ ist in „%2“ bereits vorhanden.
Möchten Sie die Datei ersetzen?</translation>
    </message>
    <message>
        <source>Full size</source>
        <translation>Volle Größe</translation>
    </message>
    <message>
        <source>Long edge in pixels</source>
        <translation>Lange Kante in Pixeln</translation>
    </message>
    <message>
        <source>Percentage</source>
        <translation>Prozent</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>A smaller size is made from the full-size render by averaging; a photo is never enlarged</source>
        <translation>Eine kleinere Größe entsteht durch Mitteln aus dem Bild in voller Größe; ein Foto wird nie vergrößert</translation>
    </message>
    <message>
        <source> px</source>
        <translation> px</translation>
    </message>
</context>
<context>
    <name>SavePresetSheet</name>
    <message>
        <source>Save Preset</source>
        <translation>Vorgabe speichern</translation>
    </message>
    <message>
        <source>Save the current look as a preset named:</source>
        <translation>Den aktuellen Look als Vorgabe speichern unter dem Namen:</translation>
    </message>
    <message>
        <source>Preset name</source>
        <translation>Name der Vorgabe</translation>
    </message>
    <message>
        <source>A preset of the same name is replaced.</source>
        <translation>Eine Vorgabe gleichen Namens wird ersetzt.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
</context>
<context>
    <name>SavedLook</name>
    <message>
        <source>control byte 0x%1 at offset %2</source>
        <translation>Steuerbyte 0x%1 an Position %2</translation>
    </message>
    <message>
        <source>not UTF-8 text</source>
        <translation>kein UTF-8-Text</translation>
    </message>
    <message>
        <source>its exact value &quot;%1&quot; names no real field of the look with a number</source>
        <translation>sein genauer Wert „%1“ nennt kein Zahlenfeld des Looks mit einer Zahl</translation>
    </message>
    <message>
        <source>its exact value of %1 does not agree with its preset body</source>
        <translation>sein genauer Wert von %1 stimmt nicht mit seinem Vorgabetext überein</translation>
    </message>
    <message>
        <source>%1: cannot use its look: %2</source>
        <translation>%1: sein Look kann nicht verwendet werden: %2</translation>
    </message>
    <message>
        <source>the look record has no &quot;%1&quot;</source>
        <translation>der Look-Eintrag hat kein „%1“</translation>
    </message>
    <message>
        <source>the look record is of form &quot;%1&quot;, and this version of Kestrova reads form %2</source>
        <translation>der Look-Eintrag hat die Form „%1“, und diese Version von Kestrova liest Form %2</translation>
    </message>
    <message>
        <source>unknown look &quot;%1&quot;</source>
        <translation>unbekannter Look „%1“</translation>
    </message>
    <message>
        <source>its preset body is %1 bytes, more than the %2 a preset may have</source>
        <translation>sein Vorgabetext hat %1 Bytes, mehr als die %2, die eine Vorgabe haben darf</translation>
    </message>
    <message>
        <source>its preset body is not text (%1)</source>
        <translation>sein Vorgabetext ist kein Text (%1)</translation>
    </message>
    <message>
        <source>its preset body is empty</source>
        <translation>sein Vorgabetext ist leer</translation>
    </message>
    <message>
        <source>its preset name is not a name (%1)</source>
        <translation>sein Vorgabename ist kein Name (%1)</translation>
    </message>
    <message>
        <source>too long</source>
        <translation>zu lang</translation>
    </message>
    <message>
        <source>its version is not a version number</source>
        <translation>seine Version ist keine Versionsnummer</translation>
    </message>
    <message>
        <source>its exact values are too long</source>
        <translation>seine genauen Werte sind zu lang</translation>
    </message>
    <message>
        <source>%1: cannot use its look: its XMP metadata cannot be read (not well-formed, or not UTF-8)</source>
        <translation>%1: sein Look kann nicht verwendet werden: seine XMP-Metadaten sind nicht lesbar (nicht wohlgeformt oder kein UTF-8)</translation>
    </message>
    <message>
        <source>%1: carries no Kestrova look (it was not saved by Kestrova, or its metadata was removed since)</source>
        <translation>%1: trägt keinen Kestrova-Look (nicht von Kestrova gespeichert, oder seine Metadaten wurden seither entfernt)</translation>
    </message>
    <message>
        <source>%1, preset %2</source>
        <translation>%1, Vorgabe %2</translation>
    </message>
</context>
<context>
    <name>TexturePages</name>
    <message>
        <source>Textures and Borders</source>
        <translation>Texturen und Rahmen</translation>
    </message>
    <message>
        <source>First texture</source>
        <translation>Erste Textur</translation>
    </message>
    <message>
        <source>Pick the first texture</source>
        <translation>Die erste Textur wählen</translation>
    </message>
    <message>
        <source>Second texture</source>
        <translation>Zweite Textur</translation>
    </message>
    <message>
        <source>Pick the second texture</source>
        <translation>Die zweite Textur wählen</translation>
    </message>
    <message>
        <source>Click a texture to use it as the first layer</source>
        <translation>Eine Textur anklicken, um sie als erste Ebene zu verwenden</translation>
    </message>
    <message>
        <source>Colour of the paper around the border</source>
        <translation>Farbe des Papiers um den Rahmen</translation>
    </message>
    <message>
        <source>Click a border to frame the photo</source>
        <translation>Einen Rahmen anklicken, um das Foto damit einzurahmen</translation>
    </message>
    <message>
        <source>Click a texture to use it as the second layer</source>
        <translation>Eine Textur anklicken, um sie als zweite Ebene zu verwenden</translation>
    </message>
</context>
</TS>

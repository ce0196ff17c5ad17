-- What pandoc's plain-text writer leaves out, put back for Notepad.

-- Headings stand out: underlined by level (=, -, ~), the underline as long as the heading,
-- which stays on one line.
local marks = {"=", "-", "~"}

function Header(heading)
  local text = pandoc.utils.stringify(heading)
  local mark = marks[math.min(heading.level, #marks)]
  return pandoc.Para({pandoc.Str(text), pandoc.LineBreak(), pandoc.Str(string.rep(mark, #text))})
end

-- A link to the web keeps its address after its text; a link to another file of the guide's
-- folder is only its text, as the release holds no such file.
function Link(link)
  if link.target:match("^%a[%w+.-]*:") then
    local content = link.content
    content:insert(pandoc.Space())
    content:insert(pandoc.Str("(" .. link.target .. ")"))
    return content
  end
  return link.content
end

-- A picture is named by its description, wrapped as any text.
function Image(image)
  local words = pandoc.List()
  for word in ("[Picture: " .. pandoc.utils.stringify(image.caption) .. "]"):gmatch("%S+") do
    if #words > 0 then words:insert(pandoc.Space()) end
    words:insert(pandoc.Str(word))
  end
  return words
end
